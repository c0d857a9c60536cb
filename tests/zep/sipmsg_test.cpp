#include "crlf.h"

#include "zep/sip_stack/dialog.h"
#include "zep/sip_stack/parser.h"
#include "zep/sip_stack/serializer.h"
#include "zep/src/app.h"
#include "zep/src/digest.h"
#include "zep/src/md5.h"
#include "zep/src/rfc2833.h"
#include "zep/src/sipmsg.h"
#include "zep/src/sipmsg_auth.h"
#include "zep/src/sipmsg_request.h"
#include "zep/src/sipmsg_response.h"

#include "board/format.h"
#include "board/syscfg.h"
#include "tests/support/moved_clock.h"

#include <gmock/gmock.h>

namespace zep {
namespace {

using namespace std::string_literals;
using board::strformat;
using test::crlf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// A message's text with plain line ends, and "N" for each random number.
std::string shown(const osip_message_t* message) {
    std::string text = message ? osip_message_to_str(*message).value_or("unprintable") : "no message";
    for (const std::string_view before : {"z9hG4bK", "tag=", "Call-ID: "})
        for (auto at = text.find(before); at != text.npos; at = text.find(before, at)) {
            at += before.size();
            if (const auto digits = text.find_first_not_of("0123456789", at) - at)
                text.replace(at, digits, "N");
        }
    std::erase(text, '\r');
    return text;
}

std::string shown(const message_ptr& message) {
    return shown(message.get());
}

auto has_line(std::string_view line) {
    return HasSubstr(strformat("\n%s\n", line));
}

constexpr const char* incoming_invite = R"(INVITE sip:100@192.0.2.1 SIP/2.0
Via: SIP/2.0/UDP near.test;branch=z9hG4bKb
Via: SIP/2.0/UDP far.test;branch=z9hG4bKa
Record-Route: <sip:near.test;lr>, <sip:far.test:5070;lr>
From: "Bob" <sip:bob@peer.test>;tag=theirs
To: <sip:100@home.test>
Call-ID: abc@peer.test
CSeq: 102 INVITE
Contact: <sip:bob@192.0.2.77:5062>

)";

// A phone with one line and one account, whose identity is "100".
class builders : public testing::Test {
protected:
    builders() {
        ph.s_advertised_address = "192.0.2.1:5080";
        account.s_server = "registrar.test:5070";
        account.s_proxy = "proxy.test";
        account.s_home_domain = "home.test";
        account.register_expires = 300;
        account.i_subscribe_expires = 3600;
        account.pst_current_contact = &identity;
        identity.s_dial_digits = "100";
        identity.s_login = "Mufasa";
        identity.s_password = "Circle Of Life";
        ln.pst_alias = &account;
        ln.pst_current_call = &cl;
        cl.pst_contact = &identity;
    }

    ~builders() override { options = {}; }

    template <class T, class Parent>
    static T& add(klist<T>& list, Parent& parent) {
        return klist_push_back(list, std::make_unique<T>(parent));
    }

    message_ptr invite(std::string_view target = "sip:555@proxy.test", bool anonymous = false) {
        return build_invite_msg(ph, ln, *parse_as<osip_to_t>(target), nullptr, nullptr, anonymous);
    }

    message_ptr registration() { return build_register_msg(account, std::nullopt, std::nullopt, nullptr); }

    void be_called() {
        const auto request = osip_message_parse(crlf(incoming_invite));
        const auto ringing = build_response_msg(*request, ph, SIP_RINGING);
        address_set_tag(*ringing->to, "ours");
        cl.pst_dialog = dialog_init_as_uas(*request, *ringing);
    }

    // The peer's answer to a request of ours.
    message_ptr answer(const osip_message_t& request, int status, std::string_view headers) {
        const auto response = build_response_msg(request, ph, status);
        address_set_tag(*response->to, "theirs");
        std::string text = osip_message_to_str_route(*response, true).value();
        return osip_message_parse(text.insert(text.find("User-Agent"), crlf(headers)));
    }

    // What the stack sends next, which stays with its transaction.
    const osip_message_t* next_sent() {
        const osip_message_t* request = nullptr;
        ph.pst_osip.on_send([&](osip_transaction_t& transaction, osip_message_t&, const sip_destination&) {
            request = transaction.orig_request;
            return 0;
        });
        ph.pst_osip.osip_transaction_loop();
        ph.pst_osip.on_send(nullptr);
        return request;
    }

    // The beginning that all requests in the dialog of be_called() have in common.
    static std::string in_dialog(std::string_view method, int cseq, std::string_view uri_params = "") {
        return strformat(R"(%s sip:bob@192.0.2.77:5062%s SIP/2.0
Via: SIP/2.0/UDP 192.0.2.1:5080%s;branch=z9hG4bKN
Route: <sip:near.test;lr>
Route: <sip:far.test:5070;lr>
From: <sip:100@home.test>;tag=ours
To: "Bob" <sip:bob@peer.test>;tag=theirs
Call-ID: abc@peer.test
CSeq: %d %s
)",
                         method, uri_params, method == "INVITE" || method == "ACK" ? ";rport" : "", cseq,
                         method);
    }

    // The same for the first request of the identity outside a dialog.
    static std::string out_of_dialog(std::string_view method, std::string_view uri, std::string_view to_user,
                                     int cseq = 2) {
        return strformat(R"(%s %s SIP/2.0
Via: SIP/2.0/UDP 192.0.2.1:5080;branch=z9hG4bKN
From: <sip:100@home.test>;tag=N
To: <sip:%s@home.test>
Call-ID: N@192.0.2.1
CSeq: %d %s
)",
                         method, uri, to_user, cseq, method);
    }

    const std::string own_contact = "Contact: <sip:100@192.0.2.1:5080>\n";
    const std::string standard = "Max-Forwards: 30\nUser-Agent: VRN SIP\n";
    const std::string no_body = "Content-Length: 0\n\n";

    test::moved_clock clock;
    app agent;
    phone& ph = agent.st_phone;
    group& grp = add(ph.st_groups, ph);
    alias& account = add(grp.st_aliases, grp);
    contact& identity = add(account.st_contacts, account);
    line& ln = add(grp.st_lines, grp);
    call& cl = add(ln.st_calls, ln);
};

TEST_F(builders, write_a_register) {
    EXPECT_EQ(shown(registration()), out_of_dialog("REGISTER", "sip:registrar.test:5070", "100") +
                                         "Contact: <sip:100@192.0.2.1:5080>;expires=300\n" + standard +
                                         "Expires: 300\n" + no_body);

    identity.s_display_name = "Front Desk";
    account.s_outbound_proxy = "192.0.2.9:5070";
    account.i_state = ACCOUNT_UNREGISTERING;
    account.register_expires = 0;
    ph.s_user_agent = "Box 1";
    options.gi_fast_crypt = true;
    board::setsyscfg("MAC0%-", "00-11-22");
    const auto from = parse_as<osip_from_t>("<sip:100@home.test>;tag=first");
    EXPECT_EQ(shown(build_register_msg(account, "<sip:other.test>", "100", from.get())),
              R"(REGISTER sip:other.test SIP/2.0
Via: SIP/2.0/UDP 192.0.2.1:5080;branch=z9hG4bKN
Route: <sip:192.0.2.9:5070;lr>
From: <sip:100@home.test>;tag=first
To: "Front Desk" <sip:100@other.test>
Call-ID: N@192.0.2.1
CSeq: 3 REGISTER
Contact: <sip:100@192.0.2.1:5080>;expires=0
Max-Forwards: 30
User-Agent: Box 1
Expires: 0
MAC: 00-11-22
Content-Length: 0

)");
}

TEST_F(builders, vary_a_register_by_the_options) {
    options.gi_exp_mode = 1;
    EXPECT_THAT(shown(registration()), AllOf(HasSubstr(";expires=300\n"), Not(HasSubstr("Expires"))));
    options = {.gi_reg_send_star = true};
    EXPECT_THAT(shown(registration()), AllOf(Not(HasSubstr("Contact")), Not(HasSubstr("Expires"))));
    options = {.gi_reg_mode = 1};
    account.s_home_domain = "192.0.2.8:5070";
    EXPECT_THAT(shown(registration()), has_line("To: <sip:100@192.0.2.8>"));
    account.s_server.clear();
    EXPECT_FALSE(registration());
}

TEST_F(builders, write_the_other_requests_of_an_account_under_one_call_id) {
    board::setsyscfg("TZ", "GMT+8");
    const auto subscribe = build_subscribe_msg(account, "message-summary");
    EXPECT_EQ(shown(subscribe), out_of_dialog("SUBSCRIBE", "sip:100@registrar.test:5070", "100") +
                                    own_contact + "Date: Mon,  01  Jan  2024  20:00:00 GMT\n" + standard +
                                    "Event: message-summary\nExpires: 3600\n"
                                    "Accept: application/simple-message-summary\n" +
                                    no_body);
    EXPECT_EQ(shown(build_message_msg(account, nullptr, "+555", std::string(2000, 'x'))),
              out_of_dialog("MESSAGE", "sip:+555@registrar.test:5070", "+555", 3) + own_contact + standard +
                  "Content-Type: text/plain\nContent-Length:  1023\n\n" + std::string(1023, 'x'));
    EXPECT_EQ(shown(build_notify_msg2(account, nullptr, "555", "message-status", "text/status", "read")),
              out_of_dialog("NOTIFY", "sip:555@registrar.test:5070", "100", 4) + own_contact + standard +
                  "Event: message-status\nContent-Type: text/status\nContent-Length:     4\n\nread");
    EXPECT_EQ(shown(build_options_msg(account, identity)),
              out_of_dialog("OPTIONS", "sip:100@registrar.test:5070", "100", 5) + own_contact + standard +
                  no_body);
    options.gi_link_test = true;
    EXPECT_THAT(shown(build_options_msg(account, identity)),
                StartsWith("OPTIONS sip:registrar.test:5070 SIP"));

    account.s_subscribe_tag = std::string(40, 't');
    const auto refresh = build_subscribe_msg(account, "message-summary");
    EXPECT_EQ(message_to_tag(*refresh), std::string(32, 't'));
    EXPECT_EQ(message_from_tag(*refresh), message_from_tag(*subscribe));
    EXPECT_EQ(message_call_id(*registration()), message_call_id(*subscribe));
}

TEST_F(builders, write_an_invite_and_its_cancel) {
    account.s_outbound_proxy = "edge.test";
    ln.s_rpid = "+4912";
    auto request = invite("\"Name\" <sip:555@far.test;x=y?Replaces=id%40h%3Bto-tag%3Da>;z=1");
    const std::string parties = R"(Route: <sip:edge.test;lr>
From: <sip:100@home.test:5060>;user=phone;tag=N
To: <sip:555@far.test>
Call-ID: N@192.0.2.1
)";
    const std::string start = " sip:555@far.test:5060;transport=udp SIP/2.0\n"
                              "Via: SIP/2.0/UDP 192.0.2.1:5080;rport;branch=z9hG4bKN\n";
    EXPECT_EQ(shown(request), "INVITE" + start + parties + R"(CSeq: 2 INVITE
Contact: <sip:100@192.0.2.1:5080>
Replaces: id@h;to-tag=a
Max-Forwards: 30
User-Agent: VRN SIP
Remote-Party-ID: "+4912" <sip:+4912@home.test>;party=calling;screen=no;privacy=off
Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, NOTIFY, REFER, REGISTER, MESSAGE, INFO, SUBSCRIBE
Content-Length: 0

)");

    EXPECT_FALSE(build_cancel_msg(ph, cl));
    const std::string branch(message_branch(*request));
    cl.pst_invite_transaction = ph.pst_osip.send_request(std::move(request));
    const auto cancel = build_cancel_msg(ph, cl);
    EXPECT_EQ(shown(cancel), "CANCEL" + start + parties + "CSeq: 2 CANCEL\n" + standard + no_body);
    EXPECT_EQ(message_branch(*cancel), branch);
}

TEST_F(builders, present_the_caller_of_an_invite) {
    EXPECT_THAT(shown(invite("sip:555@h", true)),
                has_line("From: Anonymous <sip:anonymous@home.test>;tag=N"));
    options.gi_pmode = 1;
    EXPECT_THAT(shown(invite("sip:555@h", true)), has_line("From: Anonymous <sip:100@home.test>;tag=N"));

    identity.s_display_name = "Desk";
    ph.gs_dial_digits = "777";
    EXPECT_THAT(shown(invite("sip:555@h:5070")),
                AllOf(has_line("From: \"Desk\" <sip:777@home.test:5070;user=phone>;tag=N"),
                      has_line("Contact: <sip:777@192.0.2.1:5080>")));
    account.s_home_domain = "home.test:5090";
    EXPECT_THAT(shown(invite()), has_line("From: \"Desk\" <sip:100@home.test:5090;user=phone>;tag=N"));

    options.gi_cid_fw_mode = 1;
    ln.s_rpid = "4912";
    EXPECT_THAT(shown(invite()), AllOf(has_line("From: \"4912\" <sip:4912@home.test:5090>;tag=N"),
                                       has_line("Contact: <sip:4912@192.0.2.1:5080>")));
}

TEST_F(builders, let_no_text_from_outside_change_the_headers) {
    options.gi_cid_fw_mode = 1;
    ln.s_rpid = "\"<a@b>\r\nX:\\";
    const std::string user = "%22%3Ca%40b%3E%0D%0AX%3A%5C";
    EXPECT_THAT(shown(invite("<sip:5%0D%0AX%3A@h?Replaces=id%0D%0AX%3A1>")),
                AllOf(StartsWith("INVITE sip:5%0D%0AX%3A@h:5060;"),
                      has_line(R"(From: "\"<a@b>X:\\" <sip:)" + user + "@home.test:5060>;tag=N"),
                      has_line("Contact: <sip:" + user + "@192.0.2.1:5080>"), has_line("Replaces: idX:1"),
                      Not(HasSubstr("\nX:"))));
    EXPECT_THAT(shown(build_message_msg(account, nullptr, ln.s_rpid, "hi")),
                AllOf(StartsWith("MESSAGE sip:" + user + "@registrar.test:5070 SIP"),
                      has_line("To: <sip:" + user + "@home.test>")));
    for (const char* sender : {"a;b", "a?b=c", "a,b", "a b", "50%"}) {
        const auto received =
            osip_message_parse(crlf(shown(build_message_msg(account, nullptr, sender, "hi"))));
        EXPECT_EQ(message_request_user(*received), sender);
        EXPECT_EQ(address_user(received->to), sender);
    }
}

TEST_F(builders, write_the_requests_of_a_dialog) {
    EXPECT_FALSE(build_bye_msg(ph, cl));
    be_called();
    ln.s_rpid = "4912";
    EXPECT_EQ(shown(build_reinvite_msg(ph, ln, account)),
              in_dialog("INVITE", 103, ";transport=udp") +
                  "Contact: <sip:100@192.0.2.1:5080;transport=udp>\n" + standard +
                  "Remote-Party-ID: \"4912\"<sip:100@home.test>;party=calling;screen=no;privacy=off\n" +
                  no_body);
    EXPECT_EQ(identity.i_call_cseq, 103);
    EXPECT_THAT(shown(build_reinvite_msg2(ph, cl, account)), Not(HasSubstr("Remote-Party-ID")));

    cl.i_ack_cseq = 103;
    EXPECT_EQ(shown(build_ack_msg(ph, cl)), in_dialog("ACK", 103) + own_contact + standard + no_body);
    cl.pst_proxy_authorization = parse_as<osip_authorization_t>("Digest username=\"u\"");
    EXPECT_EQ(shown(build_ack_msg(ph, cl)), in_dialog("ACK", 104) + own_contact +
                                                "Proxy-Authorization: Digest username=\"u\"\n" + standard +
                                                no_body);

    EXPECT_EQ(shown(build_info_msg(ln)), in_dialog("INFO", 105) + own_contact + standard +
                                             "Content-Type: application/dtmf-relay\n" + no_body);
    EXPECT_EQ(shown(build_notify_msg(ph, cl, "refer", "active", "SIP/2.0 200 OK")),
              in_dialog("NOTIFY", 106) + own_contact + standard +
                  "Event: refer\nSubscription-State: active\nContent-Type: message/sipfrag\n"
                  "Content-Length:    14\n\nSIP/2.0 200 OK");
    EXPECT_EQ(shown(build_refer_msg(ph, cl, *parse_as<osip_to_t>("sip:7@h"), "id@host;to-tag=a;from-tag=b")),
              in_dialog("REFER", 107) + own_contact + standard +
                  "Refer-to: <sip:7@h?Replaces=id%40host%3Bto-tag%3Da%3Bfrom-tag%3Db>\n"
                  "Referred-by: sip:100@home.test\n" +
                  no_body);
    EXPECT_EQ(shown(build_bye_msg(ph, cl)), in_dialog("BYE", 108) + own_contact + standard + no_body);
}

TEST_F(builders, redirect_the_requests_of_a_dialog_as_configured) {
    be_called();
    ph.s_home_domain = "home.test";
    EXPECT_THAT(shown(build_refer_msg(ph, cl, *parse_as<osip_to_t>("sip:7@h"), "", "bridge.test")),
                AllOf(StartsWith("REFER sip:bridge.test SIP"), has_line("To: <sip:home.test>;tag=theirs"),
                      has_line("Refer-to: <sip:7@h>")));
    options.gi_ignore_contact = true;
    account.s_outbound_proxy = "edge.test";
    EXPECT_THAT(shown(build_bye_msg(ph, cl)),
                AllOf(StartsWith("BYE sip:bob@proxy.test SIP"),
                      has_line("Route: <sip:edge.test;lr>\nRoute: <sip:near.test;lr>")));
    EXPECT_THAT(shown(build_ack_msg(ph, cl)), Not(HasSubstr("edge.test")));
}

// A call can outlast every registration of its group, on a line that has never had an account of its own.
TEST_F(builders, end_a_call_with_its_own_account_when_the_line_has_none) {
    be_called();
    ln.pst_alias = nullptr;
    EXPECT_FALSE(build_bye_msg(ph, cl));
    cl.pst_alias = &account;
    EXPECT_THAT(shown(build_bye_msg(ph, cl)), StartsWith("BYE sip:bob@192.0.2.77:5062 SIP/2.0\n"));
    EXPECT_THAT(shown(build_ack_msg(ph, cl)), StartsWith("ACK sip:bob@192.0.2.77:5062 SIP/2.0\n"));
}

TEST_F(builders, count_on_from_any_cseq) {
    be_called();
    cl.pst_dialog->local_cseq = INT_MAX;
    EXPECT_EQ(message_cseq(*build_bye_msg(ph, cl)), 1);
    cl.pst_dialog->local_cseq = -1;
    EXPECT_EQ(message_cseq(*build_bye_msg(ph, cl)), 3);
    cl.pst_contact = nullptr;
    EXPECT_EQ(message_cseq(*build_bye_msg(ph, cl)), 103);
}

TEST_F(builders, follow_the_answer_that_confirms_a_forked_call) {
    const auto request = invite();
    const auto ringing = answer(*request, SIP_RINGING, "Record-Route: <sip:b.test;lr>, <sip:a.test;lr>\n");
    address_set_tag(*ringing->to, "early");
    cl.pst_dialog = dialog_init_as_uac(*ringing);
    const auto ok =
        answer(*request, SIP_OK, "Record-Route: <sip:c.test;lr>, <sip:a.test;lr>\nContact: <sip:x@y>\n");
    dialog_update_as_uac(*cl.pst_dialog, *ok);
    sipmsg_dialog_update_tag_as_uac(*cl.pst_dialog, *ok);
    EXPECT_THAT(shown(build_bye_msg(ph, cl)),
                AllOf(StartsWith("BYE sip:x@y SIP"),
                      has_line("Route: <sip:a.test;lr>\nRoute: <sip:c.test;lr>"),
                      has_line("To: <sip:555@proxy.test>;tag=theirs"), has_line("CSeq: 3 BYE")));
}

TEST_F(builders, write_responses) {
    const auto request = osip_message_parse(crlf(incoming_invite));
    const std::string path = R"(Via: SIP/2.0/UDP near.test;branch=z9hG4bKb
Via: SIP/2.0/UDP far.test;branch=z9hG4bKa
Record-Route: <sip:near.test;lr>
Record-Route: <sip:far.test:5070;lr>
)";
    const std::string parties = R"(From: "Bob" <sip:bob@peer.test>;tag=theirs
To: <sip:100@home.test>
Call-ID: abc@peer.test
CSeq: 102 INVITE
)";
    const std::string end = "User-Agent: VRN SIP\n" + no_body;
    EXPECT_EQ(shown(build_response_msg(*request, ph, 183)), "SIP/2.0 183 Ringing\n" + path + parties + end);

    account.s_outbound_proxy = "edge.test";
    account.s_forward_number = "200";
    const std::string route = "Route: <sip:edge.test;lr>\n";
    const auto refusal = build_response_msg(*request, ph, 415);
    set_contact(*refusal, grp);
    EXPECT_EQ(shown(refusal), "SIP/2.0 415 Unknown\n" + path + route + parties + own_contact + end);
    EXPECT_EQ(shown(build_3xx_msg(*request, account, 302)),
              "SIP/2.0 302 Moved Temporarily\n" + path + route + parties +
                  "Contact: <sip:200@registrar.test:5070>\n" + end);
}

TEST_F(builders, find_the_destination) {
    options.gi_p2p = 1;
    const struct {
        const char* start;
        std::optional<sip_destination> expected;
    } cases[] = {
        {"BYE sip:a@host SIP/2.0", {{"host", 5060}}},
        {"BYE sip:a@host:5070 SIP/2.0\nRoute: <sip:loose;lr>", {{"loose", 5060}}},
        {"BYE sip:a@host:5070 SIP/2.0\nRoute: <sip:strict>", {{"strict", 5070}}},
        {"BYE sip:10*0*0*1@host:5070 SIP/2.0", {{"10.0.0.1", 5070}}},
        {"BYE sip:10.0.0.2@host SIP/2.0", {{"10.0.0.2", 5060}}},
        {"BYE sip:a@host:70000 SIP/2.0", std::nullopt},
        {"BYE tel:+4912 SIP/2.0", std::nullopt},
        {"SIP/2.0 200 OK", {{"proposed", 1}}},
        {"SIP/2.0 200 OK\nRoute: <sip:edge:5080;lr>", {{"edge", 5080}}},
    };
    for (const auto& [start, expected] : cases)
        EXPECT_EQ(sipmsg_get_destination(*osip_message_parse(crlf(start + "\n\n"s)), {"proposed", 1}),
                  expected)
            << start;
}

TEST_F(builders, rewrite_each_retransmission_alike_for_a_strict_router) {
    auto request = invite();
    list_append(request->routes, parse_as<osip_route_t>("<sip:strict.test>"));
    std::vector<std::string> sent;
    ph.pst_osip.on_send([&](osip_transaction_t&, osip_message_t& message, const sip_destination&) {
        EXPECT_EQ(sipmsg_get_destination(message).value().host, "strict.test");
        sent.push_back(shown(&message));
        return 0;
    });
    ph.pst_osip.send_request(std::move(request));
    ph.pst_osip.osip_transaction_loop();
    clock.advance(std::chrono::milliseconds(500));
    ph.pst_osip.check_timers();
    ph.pst_osip.osip_transaction_loop();
    const auto rewritten = AllOf(StartsWith("INVITE sip:strict.test SIP"),
                                 has_line("Route: <sip:555@proxy.test:5060;transport=udp>"));
    EXPECT_THAT(sent, testing::ElementsAre(rewritten, rewritten));
}

// The responses were worked out with Python's hashlib.
TEST_F(builders, answer_a_challenge_as_its_qop_asks) {
    const struct {
        const char* challenge;
        const char* expected;
    } cases[] = {
        {R"(nonce="n", qop="other")",
         R"(realm="", nonce="n", uri="sip:registrar.test:5070", response="a40570c2e9c7a6e7cad04ee13c4f6517")"},
        {R"(realm="r", nonce="n", opaque="o", algorithm=MD5, qop="auth,auth-int")",
         R"(realm="r", nonce="n", uri="sip:registrar.test:5070", response="ed106ae88de8cdfdaa2341c81aabb62e", algorithm=MD5, cnonce="6592a940", opaque="o", qop=auth, nc=00000001)"},
        {R"(realm="r", nonce="n", algorithm=MD5-sess, qop="auth-int,auth")",
         R"(realm="r", nonce="n", uri="sip:registrar.test:5070", response="33767079ef6646b2999cb9d55ad13a9b", algorithm=MD5-sess, cnonce="6592a940", qop=auth-int, nc=00000001)"},
    };
    for (const auto& [challenge, expected] : cases) {
        const auto request = registration();
        const auto parsed = parse_as<osip_www_authenticate_t>("Digest "s + challenge);
        EXPECT_EQ(add_www_auth(*request, nullptr, identity, parsed.get()), 0);
        const std::string credentials = "Digest username=\"Mufasa\", "s + expected;
        EXPECT_THAT(shown(request), has_line("Authorization: " + credentials));
        EXPECT_EQ(to_text(identity.pst_authorization.get()), credentials);
    }
    EXPECT_EQ(add_proxy_auth(*invite(), &cl, identity, nullptr), -1);
}

// For the Request-URI of the new request. The responses were worked out with Python's hashlib.
TEST_F(builders, send_a_challenged_request_again_with_credentials) {
    be_called();
    const std::string www = "WWW-Authenticate: Digest realm=\"w\", nonce=\"n\"\n";
    const std::string both = www + "Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\"\n";

    const auto bye = build_bye_msg(ph, cl);
    EXPECT_EQ(build_bye_msg_with_auth(*bye, *answer(*bye, 407, both), account), 0);
    EXPECT_EQ(shown(next_sent()),
              in_dialog("BYE", 104) + own_contact +
                  R"(Proxy-Authorization: Digest username="Mufasa", realm="p", nonce="n", )"
                  R"(uri="sip:bob@192.0.2.77:5062", response="32af12e8e0594454ecac1bfc8d35de29")"
                  "\n" +
                  standard + no_body);

    const auto refer = build_refer_msg(ph, cl, *parse_as<osip_to_t>("sip:7@h"), "id@host");
    EXPECT_EQ(build_refer_msg_with_auth(*refer, *answer(*refer, 401, www), &identity, cl), 0);
    EXPECT_EQ(shown(next_sent()),
              in_dialog("REFER", 105) + own_contact +
                  R"(Authorization: Digest username="Mufasa", realm="w", nonce="n", )"
                  R"(uri="sip:bob@192.0.2.77:5062", response="25fc862e60f9bcd1fd759b62ab43277a")"
                  "\n" +
                  standard +
                  "Refer-To: <sip:7@h?Replaces=id%40host>\nReferred-By: sip:100@home.test\n"
                  "Supported: replaces\n" +
                  no_body);

    const auto subscribe = build_subscribe_msg(account, "message-summary");
    EXPECT_EQ(build_subscribe_msg_with_auth(*subscribe, *answer(*subscribe, 401, www), account), 0);
    EXPECT_EQ(shown(next_sent()),
              out_of_dialog("SUBSCRIBE", "sip:100@registrar.test:5070", "100", 3) + own_contact +
                  R"(Authorization: Digest username="Mufasa", realm="w", nonce="n", )"
                  R"(uri="sip:100@registrar.test:5070", response="9ffa02f6db12c4402e921a596d8be553")"
                  "\n" +
                  standard +
                  "Event: message-summary\nExpires: 3600\n"
                  "Accept: application/simple-message-summary\n" +
                  no_body);

    // The others go again as they were, but for their number and the credentials that they carried.
    const auto message = build_message_msg(account, &identity, "200", "hi");
    list_append(message->proxy_authorizations, parse_as<osip_authorization_t>("Digest username=\"old\""));
    EXPECT_EQ(build_request_msg_with_auth(*message, *answer(*message, 407, both), identity, nullptr), 0);
    EXPECT_EQ(shown(next_sent()),
              out_of_dialog("MESSAGE", "sip:200@registrar.test:5070", "200", 5) + own_contact +
                  R"(Proxy-Authorization: Digest username="Mufasa", realm="p", nonce="n", )"
                  R"(uri="sip:200@registrar.test:5070", response="e9fd041b828e95d8c992771d60326642")"
                  "\n" +
                  standard + "Content-Type: text/plain\nContent-Length:     2\n\nhi");

    const auto info = build_info_msg(ln);
    EXPECT_EQ(build_request_msg_with_auth(*info, *answer(*info, 401, www), identity, &cl), 0);
    EXPECT_EQ(shown(next_sent()),
              in_dialog("INFO", 107) + own_contact +
                  R"(Authorization: Digest username="Mufasa", realm="w", nonce="n", )"
                  R"(uri="sip:bob@192.0.2.77:5062", response="0d8984e95bedaf8382d3d331d19c42f7")"
                  "\n" +
                  standard + "Content-Type: application/dtmf-relay\n" + no_body);
}

TEST_F(builders, try_a_wrong_password_five_times_and_no_more) {
    be_called();
    const auto resends_of = [&](const message_ptr& first, auto resend) {
        int count = 0;
        for (const osip_message_t* request = first.get(); request && count < 10; request = next_sent())
            if (resend(*request, *answer(*request, 401, "WWW-Authenticate: Digest nonce=\"n\"\n")) == 0)
                ++count;
        return count;
    };
    EXPECT_EQ(resends_of(build_bye_msg(ph, cl),
                         [&](auto& request, auto& response) {
                             return build_bye_msg_with_auth(request, response, account);
                         }),
              5);
    EXPECT_EQ(resends_of(build_refer_msg(ph, cl, *parse_as<osip_to_t>("sip:7@h"), ""),
                         [&](auto& request, auto& response) {
                             return build_refer_msg_with_auth(request, response, &identity, cl);
                         }),
              5);
    EXPECT_EQ(resends_of(build_subscribe_msg(account, "message-summary"),
                         [&](auto& request, auto& response) {
                             return build_subscribe_msg_with_auth(request, response, account);
                         }),
              5);
    EXPECT_EQ(resends_of(build_message_msg(account, &identity, "200", "hi"),
                         [&](auto& request, auto& response) {
                             return build_request_msg_with_auth(request, response, identity, nullptr);
                         }),
              5);
}

TEST(digest, gives_the_hashes_of_rfc_1321) {
    for (const auto& [text, hash] : std::initializer_list<std::pair<const char*, const char*>>{
             {"", "d41d8cd98f00b204e9800998ecf8427e"},
             {"abc", "900150983cd24fb0d6963f7d28e17f72"},
             {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
             {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
              "57edf4a22be3c955ac49da2e2107b67a"}})
        EXPECT_EQ(CvtHex(MD5(text)), hash);
}

TEST(digest, gives_the_response_of_rfc_2617) {
    const std::string nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
    const std::string ha1 =
        DigestCalcHA1("", "Mufasa", "testrealm@host.com", "Circle Of Life", nonce, "0a4f113b");
    EXPECT_EQ(DigestCalcResponse(ha1, nonce, "00000001", "0a4f113b", "auth", "GET", "/dir/index.html", ""),
              "6629fae49393a05397450978507c4ef1");
}

TEST(time_zone, needs_a_sign_and_a_plausible_number) {
    EXPECT_EQ(get_timezone(), 0);
    for (const auto& [value, hours] : std::initializer_list<std::pair<const char*, int>>{
             {"+8:00", 8}, {"-5", -5}, {"GMT+3", 3}, {"GMT-10", -10}, {"GMT8", 0}, {"UTC", 0}, {"+30", 0}}) {
        board::setsyscfg("TZ", value);
        EXPECT_EQ(get_timezone(), hours) << value;
    }
}

TEST(telephone_event, grows_and_then_ends_three_times) {
    EXPECT_FALSE(rfc2833_create_event('A'));
    auto generator = rfc2833_create_event('#').value();
    std::string all;
    for (std::string payload; rfc2833_fill_buffer(generator, payload) > 0;)
        all += payload;
    EXPECT_EQ(all, "\x0B\x07\x00\xA0\x0B\x07\x01\x40\x0B\x87\x01\xE0\x0B\x87\x01\xE0\x0B\x87\x01\xE0"s);
}

} // namespace
} // namespace zep
