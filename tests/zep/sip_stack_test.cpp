/*
 * Tests the SIP stack from single headers up to whole transactions. Printing is compared with
 * exact text and with the library's own output, parsing is tried on damaged messages, and the
 * transactions run on a clock that the test moves. The text helpers always use the same branch,
 * tag, Call-ID and CSeq number, so a request and a response made for one method belong to the same
 * transaction unless a test changes the branch. Timer values, options and the pound sign flag are
 * process-wide, so whatever a test changes there has to be put back.
 */
#include "crlf.h"

#include "zep/sip_stack/dialog.h"
#include "zep/sip_stack/escape.h"
#include "zep/sip_stack/message.h"
#include "zep/sip_stack/parser.h"
#include "zep/sip_stack/printer.h"
#include "zep/sip_stack/serializer.h"
#include "zep/sip_stack/sip_stack.h"
#include "zep/sip_stack/timers.h"
#include "zep/src/options.h"

#include "board/format.h"
#include "tests/support/moved_clock.h"

#include <gmock/gmock.h>

namespace zep {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using board::strformat;
using test::crlf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The mandatory headers of the transaction of `method`, then `more`.
std::string text_of(std::string_view start_line, std::string_view method, std::string_view more = "\n") {
    // The text ends in `more`, which has to bring the empty line that closes the headers. The
    // default is just that line; a longer one ends its headers with two line feeds and may add a
    // body.
    return crlf(strformat("%s\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa\nFrom: <sip:a@one>;tag=f\n"
                          "To: <sip:b@two>\nCall-ID: c@one\nCSeq: 7 %s\n%s",
                          start_line, method, more));
}

std::string request_text(std::string_view method, std::string_view more = "\n") {
    return text_of(strformat("%s sip:b@two SIP/2.0", method), method, more);
}

message_ptr request(std::string_view method, std::string_view more = "\n") {
    return osip_message_parse(request_text(method, more));
}

message_ptr response(int status, std::string_view method) {
    return osip_message_parse(text_of(strformat("SIP/2.0 %d Reason", status), method));
}

// Replaces the first occurrence only. If `from` is missing, replace() throws std::out_of_range, so
// a pattern that no longer fits fails the test instead of leaving the text unspoilt.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(serializer, writes_the_headers_in_its_own_order) {
    // The headers come in nearly the reverse of the printed order. Via, Route and Alert-Info
    // values are given on shared lines and are printed one to a line, while the two Allow lines
    // are joined into one.
    const auto message = osip_message_parse(crlf(R"(INVITE sip:b@two SIP/2.0
Accept-Language: en, de
Accept-Encoding: gzip
Accept: application/sdp, text/plain
Error-Info: <sip:e@two>
Alert-Info: <http://one/1>, <http://one/2>
Call-Info: <http://one/c>
Content-Encoding: identity
Content-Type: text/plain
Allow: INVITE
Allow: BYE
Subject: second to none
Proxy-Authorization: Digest username="p"
Proxy-Authenticate: Digest realm="p"
WWW-Authenticate: Digest realm="w"
Authorization: Digest username="w"
Expires: 5
Contact: <sip:a@10.0.0.1>
CSeq: 7 INVITE
Call-ID: c@one
To: <sip:b@two>
From: <sip:a@one>;tag=f
Route: <sip:r1;lr>, <sip:r2;lr>
Record-Route: <sip:rr;lr>
Via: SIP/2.0/UDP v1, SIP/2.0/UDP v2
Content-Length: 10

0123456789)"));
    ASSERT_TRUE(message);
    const std::string routes = crlf("Route: <sip:r1;lr>\nRoute: <sip:r2;lr>\n");
    // The length is padded to six columns after the colon, here four spaces and 10.
    const std::string expected = crlf(R"(INVITE sip:b@two SIP/2.0
Via: SIP/2.0/UDP v1
Via: SIP/2.0/UDP v2
Record-Route: <sip:rr;lr>
Route: <sip:r1;lr>
Route: <sip:r2;lr>
From: <sip:a@one>;tag=f
To: <sip:b@two>
Call-ID: c@one
CSeq: 7 INVITE
Contact: <sip:a@10.0.0.1>
Authorization: Digest username="w"
WWW-Authenticate: Digest realm="w"
Proxy-Authenticate: Digest realm="p"
Proxy-Authorization: Digest username="p"
Subject: second to none
Expires: 5
Allow: INVITE, BYE
Content-Type: text/plain
Content-Encoding: identity
Call-Info: <http://one/c>
Alert-Info: <http://one/1>
Alert-Info: <http://one/2>
Error-Info: <sip:e@two>
Accept: application/sdp, text/plain
Accept-Encoding: gzip
Accept-Language: en, de
Content-Length:    10

0123456789)");
    EXPECT_EQ(osip_message_to_str(*message), expected);
    // Dropping the routes removes the Route lines alone; Record-Route stays.
    EXPECT_EQ(osip_message_to_str_route(*message, true), replaced(expected, routes, ""));
}

TEST(serializer, carries_a_binary_body_both_ways) {
    // The s suffix keeps all four bytes; as a plain C string the payload would end at its first
    // byte, which is zero.
    const std::string payload = "\x00\x07\x00\xA0"s;
    const auto info = request("INFO");
    // Without a body this function gives no text.
    EXPECT_FALSE(osip_message_to_str2(*info));
    message_set_body(*info, "audio/telephone-event", payload);
    const std::string wire = osip_message_to_str2(*info).value();
    EXPECT_THAT(wire, EndsWith("Content-Length:     4\r\n\r\n" + payload));
    EXPECT_EQ(message_body(*osip_message_parse(wire)), payload);
}

TEST(serializer, frames_the_bodies_of_a_mime_message) {
    // No Content-Type names a boundary, so ++ is used. The length counts the frames too: 6 bytes
    // for --++ with its line end, 5 for one, 6 and 5 again for the second part, and 8 for the
    // closing line make 30.
    const auto message = request("MESSAGE", "Mime-Version: 1.0\n\n");
    osip_message_set_body2(*message, "one\r\n");
    osip_message_set_body2(*message, "two\r\n");
    EXPECT_THAT(osip_message_to_str(*message).value(),
                EndsWith(crlf("Content-Length:    30\n\n--++\none\n--++\ntwo\n--++--\n")));
}

TEST(serializer, refuses_a_value_that_would_add_a_header) {
    const auto message = request("OPTIONS");
    // The line break inside the value would start a Route header of its own, so printing gives no
    // text at all.
    message_add_header(*message, "Subject", "x\r\nRoute: <sip:thief>");
    EXPECT_FALSE(osip_message_to_str(*message));
}

// Our printers stand in for the library's, which must print each header just as they do.
TEST(printer, writes_each_header_as_the_library_does) {
    // Gathers the forms that are easy to print differently: an escaped @ in the user part, IPv6
    // hosts, a comment after a Via, a semicolon within a user name, a quoted display name, a tel
    // URI and parameters without a value.
    const auto message =
        osip_message_parse(crlf(R"(INVITE sips:us.er:p%40ss@[::1]:5061;transport=udp;lr?h=a%20b&x=y SIP/2.0
Via: SIP/2.0/UDP 10.0.0.1:5060;rport;branch=z9hG4bK1;received=10.0.0.9
Via: SIP/2.0/TCP [fe80::1]:5 (old friend)
From: "A b" <sip:a;b@one;user=phone>;tag=f;x
To: Bee <tel:+49-30-1234>
Contact: <sip:c@three:7;x=a%3Bb>;expires=5;q=0.5
Contact: *
Route: <sip:r@four;lr>
Call-ID: only-a-number
CSeq: 7 INVITE
Content-Type: multipart/mixed; boundary=x;charset=utf-8
Allow: INVITE, BYE
Mime-Version: 1.0
Content-Length: 0

)"));
    ASSERT_TRUE(message);
    std::string ours;
    // Works for any record type that both print_record() and to_text() take. The text is kept
    // outside the lambda so that a failed expectation can show it, and is therefore cleared before
    // each use.
    const auto agrees = [&](const auto* record) {
        ours.clear();
        const bool printed = print_record(ours, *record);
        return printed && ours == to_text(record);
    };
    EXPECT_TRUE(agrees(message->req_uri)) << ours;
    for (const auto& via : message_vias(*message))
        EXPECT_TRUE(agrees(&via)) << ours;
    for (const auto* address : {message->from, message->to})
        EXPECT_TRUE(agrees(address)) << ours;
    const osip_contact_t* contact = message_contacts(*message).first();
    EXPECT_TRUE(agrees(contact)) << ours;
    EXPECT_TRUE(agrees(message_routes(*message).first())) << ours;
    EXPECT_TRUE(agrees(message->call_id)) << ours;
    EXPECT_TRUE(agrees(message->cseq)) << ours;
    EXPECT_TRUE(agrees(message->content_type)) << ours;
    EXPECT_TRUE(agrees(message->mime_version)) << ours;
    EXPECT_TRUE(agrees(list_view<osip_allow_t>(message->allows).first())) << ours;
}

TEST(printer, refuses_what_the_library_refuses) {
    const auto address = make_record<osip_from_t>();
    std::string out;
    EXPECT_FALSE(print_record(out, *address)); // no URI
    // release() hands the new URI over to the address record, which then owns it.
    address->url = make_record<osip_uri_t>().release();
    EXPECT_FALSE(print_record(out, *address)); // no host
    const auto call_id = make_record<osip_call_id_t>();
    EXPECT_FALSE(print_record(out, *call_id));
    const auto cseq = parse_as<osip_cseq_t>("1 INVITE");
    // Taken from a valid CSeq, so that the method is the only thing missing.
    set_record(cseq->method, osip_ptr<char>());
    EXPECT_FALSE(print_record(out, *cseq));
    const auto via = make_record<osip_via_t>();
    EXPECT_FALSE(print_record(out, *via));
}

// A message that has not changed is not printed again, as the library keeps its text.
TEST(serializer, gives_the_kept_text_until_a_setter_changes_the_message) {
    const auto message = request("OPTIONS", "Route: <sip:r@four;lr>\n\n");
    const std::string first = osip_message_to_str(*message).value();
    // A change that bypasses the setters is not seen: the text comes from the cache.
    set_text(message->cseq->number, "8");
    EXPECT_EQ(osip_message_to_str(*message), first);
    // The setter discards the kept text. The next printing reads all fields again and so also
    // shows the 8 that was written past the setters.
    message_add_header(*message, "Subject", "news");
    const std::string second = osip_message_to_str(*message).value();
    EXPECT_THAT(second, HasSubstr("CSeq: 8 OPTIONS\r\n"));
    EXPECT_THAT(second, HasSubstr("Subject: news\r\n"));

    // Without the Route lines the text is built, and then kept as it is.
    const std::string without_route = osip_message_to_str_route(*message, true).value();
    EXPECT_EQ(without_route, replaced(second, "Route: <sip:r@four;lr>\r\n", ""));
    // The plain function now returns the kept text, without a Route, although the message still
    // has one. It comes back only when the setter below forces a new printing.
    EXPECT_EQ(osip_message_to_str(*message), without_route);
    osip_message_set_header(message.get(), "Expires", "5");
    EXPECT_THAT(osip_message_to_str(*message).value(), HasSubstr("Route: <sip:r@four;lr>\r\n"));
}

TEST(serializer, prints_a_parsed_message_and_a_copy_anew) {
    // The parsed text is not the printed one: the library marks it to be rebuilt.
    const auto message = osip_message_parse(replaced(request_text("OPTIONS"), "CSeq: 7", "CSeq:   7"));
    EXPECT_THAT(osip_message_to_str(*message).value(), HasSubstr("CSeq: 7 OPTIONS\r\n"));
    // A copy is made to be changed.
    const auto copy = clone_of(message.get());
    set_text(copy->cseq->number, "9");
    EXPECT_THAT(osip_message_to_str(*copy).value(), HasSubstr("CSeq: 9 OPTIONS\r\n"));
    const auto info = request("INFO");
    message_set_body(*info, "application/dtmf-relay", "Signal=1\r\n");
    // Printed only to fill the cache: the next message_set_body() has to discard that text even
    // though its body is empty.
    osip_message_to_str(*info);
    message_set_body(*info, "text/plain", "");
    EXPECT_THAT(osip_message_to_str(*info).value(), HasSubstr("Content-Type: text/plain\r\n"));
}

TEST(uri, keeps_a_pound_sign_only_when_told_to) {
    // %23 stands for # and %25 for %. The flag changes only how # is printed; the percent sign is
    // escaped either way.
    const auto uri = parse_as<osip_uri_t>("sip:123#%25@host");
    EXPECT_EQ(to_text(uri.get()), "sip:123%23%25@host");
    set_osip_pound_as_alphanum(1);
    EXPECT_EQ(to_text(uri.get()), "sip:123#%25@host");
    // The flag is global, so it is cleared for the tests that follow.
    osip_pound_as_alphanum = 0;
}

TEST(parser, leaves_out_a_bad_body_and_keeps_the_message) {
    // A body shorter than its announced length, a length in compact headers with no body behind
    // it, and a multipart type without a boundary. In each case the headers must survive,
    // Content-Type included, and only the body is missing.
    for (const char* rest :
         {"Content-Type: application/sdp\nContent-Length: 500\n\nv=0\no=cut",
          "c: application/sdp\nl: 500\n\n", "Content-Type: multipart/mixed\nContent-Length: 6\n\nparts\n"}) {
        SCOPED_TRACE(rest);
        const auto message = request("INVITE", rest);
        ASSERT_TRUE(message);
        EXPECT_TRUE(has_mandatory_headers(*message));
        EXPECT_TRUE(message->content_type);
        EXPECT_FALSE(message_body(*message));
    }
    // osip_message_parse2 is the strict one: with 500 bytes announced and 5 present it rejects the
    // whole message.
    EXPECT_FALSE(osip_message_parse2(request_text("INVITE", "c: text/plain\nl: 500\n\nshort")));
}

TEST(parser, keeps_a_body_of_one_character) {
    EXPECT_EQ(message_body(*request("MESSAGE", "Content-Type: text/plain\nContent-Length: 1\n\ny")), "y");
}

TEST(parser, reads_the_status_of_a_fragment) {
    // A status line is enough, with or without a line end or a further header. None of these has
    // the mandatory headers, so the parser alone must not insist on them.
    for (const char* fragment : {"SIP/2.0 200 OK", "SIP/2.0 200 OK\r\n", "SIP/2.0 200 OK\n\n",
                                 "SIP/2.0 200 OK\r\nContact: <sip:a@b>\r\n"})
        EXPECT_EQ(message_status(osip_message_parse(fragment).get()), 200) << fragment;
}

TEST(parser, drops_a_tag_without_a_value_which_would_crash_the_dialog_match) {
    const auto dialog = dialog_init_as_uac(*response(180, "INVITE"));
    // The first tag=f in the text is the From's, which for a dialog made as the caller is the
    // local tag. After the change it appears twice and has no value.
    const auto stray = osip_message_parse(replaced(text_of("SIP/2.0 200 OK", "INVITE"), "tag=f", "tag;tag"));
    EXPECT_FALSE(dialog_match_as_uac(dialog.get(), *stray));
}

// Only the sanitizers can tell.
TEST(parser, neither_leaks_nor_overruns_where_the_library_would) {
    EXPECT_TRUE(request("INVITE", "Content-Type: multipart/mixed;boundary=b\nContent-Length: 60\n\n--b\n"
                                  "Content-Type: a/b\nContent-Type: c/d\n\npart\n--b--\n"));
    // The last line is added outside crlf(), so that its lone carriage return and lone line feed
    // reach the parser as they are.
    parse_as<sdp_message_t>(crlf("v=0\no=a 1 1 IN IP4 h\ns=x\nt=0 0\nm=audio 5 RTP/AVP 0\n") +
                            "a=x:y\rrr=z\n");
}

TEST(parser, admits_no_message_that_lacks_a_mandatory_part) {
    const std::string good = request_text("BYE");
    // Parsing alone is not enough: a text may parse and still lack a header, so a message is
    // admitted only if both checks pass.
    const auto admitted = [](const std::string& text) {
        const auto message = osip_message_parse(text);
        return message && has_mandatory_headers(*message);
    };
    // Shows that the unspoilt text is admitted, so each refusal below is due to its one change. As
    // replaced() takes the first match, the patterns are chosen to be unambiguous: <sip:b@two>
    // with its brackets is the To, not the Request-URI, and 7 BYE is in the CSeq.
    EXPECT_TRUE(admitted(good));
    for (const auto& [part, spoilt] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Via:", "X-Via:"},
             {"From:", "X-From:"},
             {"To:", "X-To:"},
             {"Call-ID:", "X-Call-ID:"},
             {"CSeq:", "X-CSeq:"},
             {"SIP/2.0/UDP 10.0.0.1", ""},
             {"<sip:a@one>", ""},
             {"<sip:b@two>", ""},
             {"c@one", ""},
             {"7 BYE", "BYE"},
             {"7 BYE", "x BYE"},
             {"7 BYE", "7"},
             {"BYE sip:b@two", "BYE"},
             {"BYE sip:b@two SIP/2.0", "SIP/2.0 0 Zero"},
             {"BYE sip:b@two SIP/2.0", "SIP/2.0 700 Beyond"}})
        EXPECT_FALSE(admitted(replaced(good, part, spoilt))) << part << " as " << spoilt;
}

// The stack alone, with the test as its network. Times are milliseconds from the start.
class transactions : public testing::Test {
protected:
    transactions() {
        stack.on_send([this](osip_transaction_t&, osip_message_t& message, const sip_destination&) {
            sent_at.push_back(now());
            last_sent = osip_message_to_str(message).value();
            // Cut before the From, which leaves the start line, the Via lines and any Route lines.
            // The whole text stays in last_sent.
            sent.push_back(last_sent.substr(0, last_sent.find("\r\nFrom")));
            return 0;
        });
        stack.on_end([this](osip_transaction_t&) { ended_at.push_back(now()); });
        // An INVITE is only noted, so that each test picks its own answer through the pointer; an
        // OPTIONS gets its 200 at once.
        stack.on_message(OSIP_IST_INVITE_RECEIVED, [this](osip_transaction_t& transaction, osip_message_t&) {
            server = &transaction;
            servers.push_back(&transaction);
        });
        stack.on_message(OSIP_NIST_OPTIONS_RECEIVED,
                         [this](osip_transaction_t& transaction, osip_message_t&) {
                             stack.send_response(transaction, response(200, "OPTIONS"));
                         });
    }

    ~transactions() override {
        // The order is T1, T2, Timer F and Timer B, in milliseconds. These settings outlive the
        // fixture, so the usual values are put back for the next test.
        set_osip_timer_value(500, 4000, 32000, 32000);
        options = {};
    }

    int now() const { return static_cast<int>(clock.elapsed() / 1ms); }

    // Sleeps as the main loop does, for as long as the stack says it may.
    void run_until(int end) {
        // Each round handles the queued events, then jumps to the next timer and fires it. A timer
        // due exactly at `end` still fires, as the comparison is strict. A call with the present
        // time as `end` therefore empties the queue without moving the clock.
        for (;;) {
            stack.osip_transaction_loop();
            const int timeout = stack.next_timeout_ms();
            if (timeout > end - now())
                return clock.advance(std::chrono::milliseconds(end - now()));
            clock.advance(std::chrono::milliseconds(timeout));
            stack.check_timers();
        }
    }

    // To be called at time 0, since run_until(0) must not turn the clock back. That run is needed:
    // `server` is set only when the queued INVITE is handled.
    void refuse_an_invite() {
        stack.receive(request("INVITE"));
        run_until(0);
        stack.send_response(*server, response(486, "INVITE"));
    }

    // Longer than any timer used here, so running until then lets everything that can end do so.
    static constexpr int an_hour = 3'600'000;

    // Declared before the stack, so that it is in place when the stack is built and until the
    // stack is gone.
    test::moved_clock clock;
    sip_stack stack;
    osip_transaction_t* server = nullptr;
    std::vector<osip_transaction_t*> servers;
    std::vector<std::string> sent; // start line and Via of each
    std::vector<int> sent_at;
    std::vector<int> ended_at;
    std::string last_sent;
};

TEST_F(transactions, repeat_an_invite_by_timer_a_until_timer_b) {
    stack.send_request(request("INVITE"));
    run_until(an_hour);
    // The interval starts at T1 and doubles without a cap: 500, 1000, 2000 up to 16000. The next
    // repetition would be at 63500, long after Timer B ends the transaction at 32000.
    EXPECT_THAT(sent_at, ElementsAre(0, 500, 1500, 3500, 7500, 15500, 31500));
    EXPECT_THAT(ended_at, ElementsAre(32000));
}

TEST_F(transactions, take_t1_and_timer_b_from_their_own_settings) {
    set_osip_timer_value(1000, -1, 0, 70000);
    stack.send_request(request("INVITE"));
    run_until(an_hour);
    // With T1 at 1000 the intervals double from there; the one after 63000 would be due at 127000,
    // past the 70000 given for Timer B.
    EXPECT_THAT(sent_at, ElementsAre(0, 1000, 3000, 7000, 15000, 31000, 63000));
    EXPECT_THAT(ended_at, ElementsAre(70000));
}

TEST_F(transactions, repeat_other_requests_by_timer_e_until_timer_f) {
    stack.send_request(request("REGISTER"));
    run_until(an_hour);
    // Doubles as Timer A does, but stops growing at T2: 500, 1000, 2000, then 4000 each time. The
    // next one, at 35500, is past Timer F.
    EXPECT_THAT(sent_at, ElementsAre(0, 500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500));
    EXPECT_THAT(ended_at, ElementsAre(32000));
}

TEST_F(transactions, cap_timer_e_at_t2_until_a_provisional_answer_and_then_at_four_seconds) {
    set_osip_timer_value(1000, 8000, 40000, 0);
    stack.send_request(request("REGISTER"));
    run_until(24000);
    stack.receive(response(100, "REGISTER"));
    run_until(an_hour);
    // Up to 23000 the intervals double until they reach T2, which is 8000 here. The 100 at 24000
    // restarts the timer with a fixed 4000, giving 28000 instead of 31000. A repetition would fall
    // due at 40000 as well, but Timer F ends the transaction there first.
    EXPECT_THAT(sent_at, ElementsAre(0, 1000, 3000, 7000, 15000, 23000, 28000, 32000, 36000));
    EXPECT_THAT(ended_at, ElementsAre(40000));
}

TEST_F(transactions, repeat_a_refusal_by_timer_g_until_timer_h_whatever_t2_is) {
    set_osip_timer_value(1000, 8000, 0, 0);
    refuse_an_invite();
    run_until(an_hour);
    // The intervals are 1000, 2000 and then 4000, although T2 is set to 8000. Timer H likewise
    // stays at 32000 with T1 doubled.
    EXPECT_THAT(sent_at, ElementsAre(0, 1000, 3000, 7000, 11000, 15000, 19000, 23000, 27000, 31000));
    EXPECT_THAT(ended_at, ElementsAre(32000));
}

TEST_F(transactions, linger_by_timers_k_i_and_d) {
    stack.send_request(request("BYE"));
    stack.send_request(request("INVITE"));
    refuse_an_invite();
    run_until(100);
    stack.receive(response(200, "BYE"));
    stack.receive(response(486, "INVITE"));
    run_until(200);
    stack.receive(request("ACK"));
    run_until(an_hour);
    // The BYE answered at 100 lingers 5000 by Timer K, the INVITE acknowledged at 200 lingers 5000
    // by Timer I, and the INVITE refused at 100 lingers 32000 by Timer D.
    EXPECT_THAT(ended_at, ElementsAre(5100, 5200, 32100));
}

TEST_F(transactions, repeat_nothing_over_tcp) {
    // The transport is read from the Via, so changing it there is enough. Each request goes out
    // once, at time 0.
    for (const char* method : {"INVITE", "BYE"})
        stack.send_request(osip_message_parse(replaced(request_text(method), "UDP", "TCP")));
    run_until(an_hour);
    EXPECT_THAT(sent_at, ElementsAre(0, 0));
}

TEST_F(transactions, acknowledge_a_refusal_along_the_routes_unless_they_are_switched_off) {
    stack.send_request(request("INVITE", "Route: <sip:r1;lr>, <sip:r2;lr>\n\n"));
    run_until(0);
    stack.receive(response(486, "INVITE"));
    run_until(0);
    // The ACK keeps the branch, the Request-URI and the number 7 of the INVITE; only the method in
    // its CSeq differs.
    EXPECT_EQ(last_sent, crlf(R"(ACK sip:b@two SIP/2.0
Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa
Route: <sip:r1;lr>
Route: <sip:r2;lr>
From: <sip:a@one>;tag=f
To: <sip:b@two>
Call-ID: c@one
CSeq: 7 ACK
Content-Length: 0

)"));
    options.gi_disable_route_field = 1;
    // A repeated refusal has to be acknowledged again. Without a second ACK, last_sent would still
    // hold the first one with its routes, and the check below would fail.
    stack.receive(response(486, "INVITE"));
    run_until(0);
    EXPECT_THAT(last_sent, Not(HasSubstr("Route")));
}

TEST_F(transactions, never_leave_a_queued_event_waiting) {
    // With no timer running and nothing queued, the stack allows a sleep of more than an hour; a
    // queued event must bring that down to 0, or the main loop would sleep over it.
    EXPECT_GT(stack.next_timeout_ms(), an_hour);
    stack.receive(request("OPTIONS"));
    EXPECT_EQ(stack.next_timeout_ms(), 0);
    run_until(0);
    stack.send_request(request("BYE")); // and is still unsent when the stack goes
    EXPECT_EQ(stack.next_timeout_ms(), 0);
}

TEST_F(transactions, end_when_nobody_will_answer_them) {
    stack.receive(request("SUBSCRIBE"));
    stack.send_request(request("INVITE"));
    run_until(0);
    stack.receive(response(180, "INVITE"));
    run_until(100'000);
    // This is the SUBSCRIBE, which no handler answers. The INVITE has had its 180 and is still
    // waiting at 100000.
    EXPECT_THAT(ended_at, ElementsAre(32000));

    stack.send_request(request("CANCEL"));
    run_until(100'000);
    stack.receive(response(200, "CANCEL"));
    run_until(an_hour);
    // The answered CANCEL ends after its 5000 of Timer K. The INVITE it was meant for gets no
    // final answer and is given up 32000 after the CANCEL.
    EXPECT_THAT(ended_at, ElementsAre(32000, 105'000, 132'000));
}

// Changes the topmost Via only, the one by which a transaction is found.
message_ptr on_branch(message_ptr message, std::string_view branch) {
    set_param(message_vias(*message).first()->via_params, "branch", branch);
    return message;
}

message_ptr on_branch(std::string_view text, std::string_view branch) {
    return on_branch(osip_message_parse(text), branch);
}

TEST_F(transactions, take_repetitions_cancels_and_acks_to_their_own_transaction) {
    stack.receive(request("INVITE"));
    // Differs from the first INVITE in nothing but its branch, so it must start a second
    // transaction: servers[0] has branch a, servers[1] branch b.
    stack.receive(on_branch(request_text("INVITE"), "z9hG4bKb"));
    run_until(0);
    ASSERT_EQ(servers.size(), 2U);
    stack.send_response(*servers[0], on_branch(response(180, "INVITE"), "z9hG4bKa"));
    stack.send_response(*servers[1], on_branch(response(183, "INVITE"), "z9hG4bKb"));
    run_until(100);

    // A repeated INVITE has its last answer again.
    sent.clear();
    // Repeated in the opposite order, so that an answer chosen by order of arrival instead of by
    // branch would show.
    stack.receive(on_branch(request_text("INVITE"), "z9hG4bKb"));
    run_until(150);
    stack.receive(request("INVITE"));
    run_until(200);
    EXPECT_THAT(sent, ElementsAre("SIP/2.0 183 Reason\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKb",
                                  "SIP/2.0 180 Reason\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa"));

    // A CANCEL is a transaction of its own, with the branch of its INVITE.
    EXPECT_TRUE(stack.receive(osip_message_parse(text_of("CANCEL sip:b@two SIP/2.0", "CANCEL"))));
    run_until(300);
    // Two INVITEs and the CANCEL.
    EXPECT_EQ(stack.transaction_count(), 3);

    // The ACK of a refusal ends the repetitions of that refusal only.
    stack.send_response(*servers[0], on_branch(response(486, "INVITE"), "z9hG4bKa"));
    stack.send_response(*servers[1], on_branch(response(486, "INVITE"), "z9hG4bKb"));
    run_until(400);
    stack.receive(on_branch(request_text("ACK"), "z9hG4bKb"));
    sent.clear();
    // Both refusals went out at 300 and are due again at 800. The ACK at 400 stops the one of
    // branch b, and the second repetition of the other, at 1800, is beyond this run.
    run_until(1400);
    EXPECT_THAT(sent, ElementsAre("SIP/2.0 486 Reason\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKa"));
    // The ACK starts no transaction, and the one it acknowledged still lingers by Timer I.
    EXPECT_EQ(stack.transaction_count(), 3);
}

// Without the magic cookie, or without any branch, the library's rules of RFC 2543 decide.
TEST_F(transactions, match_requests_of_the_old_rules_as_the_library_does) {
    // The first text has no branch at all, the second has one without the cookie.
    for (const std::string& text : {replaced(request_text("INVITE"), ";branch=z9hG4bKa", ""),
                                    replaced(request_text("INVITE"), "z9hG4bKa", "old-1")}) {
        servers.clear();
        stack.receive(osip_message_parse(text));
        run_until(now());
        ASSERT_EQ(servers.size(), 1U);
        stack.send_response(*servers[0], response(180, "INVITE"));
        run_until(now());
        // Compared with itself, not with 1: in the second round the refused INVITE of the first is
        // still there.
        const int count = stack.transaction_count();
        sent.clear();
        stack.receive(osip_message_parse(text));
        run_until(now());
        EXPECT_EQ(stack.transaction_count(), count);
        EXPECT_THAT(sent, ElementsAre(HasSubstr("180")));
        stack.send_response(*servers[0], response(486, "INVITE"));
        run_until(now() + 100);
    }
}

// Each answered request lingers until its Timer J, and the earliest of them is never lost among the others.
TEST_F(transactions, end_each_lingering_transaction_at_its_own_time) {
    for (const char* branch : {"z9hG4bK1", "z9hG4bK2", "z9hG4bK3"}) {
        stack.receive(on_branch(request_text("OPTIONS"), branch));
        run_until(now() + 10'000);
    }
    stack.send_request(request("BYE"));
    run_until(33'000);
    // The OPTIONS came at 0, 10000 and 20000, and each ends 32000 after its answer.
    EXPECT_THAT(ended_at, ElementsAre(32'000));
    run_until(an_hour);
    // The last is the unanswered BYE, sent at 30000 and ended by Timer F at 62000.
    EXPECT_THAT(ended_at, ElementsAre(32'000, 42'000, 52'000, 62'000));
    EXPECT_GT(stack.next_timeout_ms(), an_hour);
}

TEST_F(transactions, are_not_started_by_strays) {
    EXPECT_FALSE(stack.receive(request("ACK")));
    EXPECT_FALSE(stack.receive(response(200, "BYE")));
    // The method in the start line and the one in the CSeq disagree, so this is no request to act
    // on, although a BYE could otherwise start a transaction.
    EXPECT_FALSE(stack.receive(osip_message_parse(text_of("BYE sip:b@two SIP/2.0", "INVITE"))));
    EXPECT_EQ(stack.transaction_count(), 0);
    EXPECT_THAT(sent_at, IsEmpty());
}

} // namespace
} // namespace zep
