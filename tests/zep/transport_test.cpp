#include "zep_test.h"

#include "board/bytes.h"
#include "board/text.h"
#include "tests/support/scratch_board.h"
#include "zep/src/rc4.h"

#include <future>

namespace test {
namespace {

using namespace std::string_literals;
using board::strformat;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

struct transport : zep_test {
    sip_dialog answer_a_call(const sip_extras& invite = {.body = sdp()}) {
        auto call = server.call("100", invite);
        channel().send("hd");
        return call;
    }

    static std::string route_to(const sip_peer& proxy) { return strformat("<sip:%s;lr>", proxy.address()); }

    bool answers_options() {
        server.send_request("OPTIONS", "100");
        return server.take_summary() == texts{"200"};
    }
};

TEST_F(transport, repeats_a_200_every_500_ms_until_its_ack) {
    start_ready();
    auto call = answer_a_call();
    const auto ok = call.take_response(200);
    advance(499ms);
    EXPECT_EQ(server.times_received(ok), 1);
    advance(1ms);
    EXPECT_EQ(server.times_received(ok), 2);
    advance(1s);
    EXPECT_EQ(server.times_received(ok), 4);
    call.ack();
    advance(2min);
    EXPECT_EQ(server.times_received(ok), 4);
    EXPECT_EQ(server.times_received(call.take_response(180)), 1);
}

TEST_F(transport, gives_a_200_up_after_ten_seconds) {
    start_ready();
    const auto ok = answer_a_call().take_response(200);
    advance(30s);
    // The last repetition falls on the very moment of the expiry.
    EXPECT_THAT(server.times_received(ok), testing::AnyOf(20, 21));
}

TEST_F(transport, repeats_a_180_every_minute_until_the_cancel) {
    start_ready();
    auto call = server.call("100");
    const auto ringing = call.take_response(180);
    advance(61s);
    EXPECT_EQ(server.times_received(ringing), 2);
    call.cancel();
    advance(2min);
    EXPECT_EQ(server.times_received(ringing), 2);
}

TEST_F(transport, keeps_one_180_however_often_the_invite_is_repeated) {
    start_ready();
    auto call = server.call("100");
    const auto ringing = call.take_response(180);
    for (int repetition = 0; repetition < 3; ++repetition)
        server.send(call.invite.text);
    ASSERT_EQ(server.times_received(ringing), 4);
    advance(61s);
    EXPECT_EQ(server.times_received(ringing), 5);
}

TEST_F(transport, goes_on_repeating_a_200_when_an_invite_with_the_same_tag_is_refused) {
    start_ready();
    auto call = answer_a_call();
    const auto ok = call.take_response(200);
    server.take_all();
    std::string other = call.invite.text;
    for (const std::string_view mark : {"z9hG4bK", "Call-ID: ", "INVITE sip:"})
        other.insert(other.find(mark) + mark.size(), "other");
    server.send(other);
    ASSERT_THAT(server.take_summary(), testing::Contains(testing::StartsWith("4")));
    advance(500ms);
    EXPECT_EQ(server.times_received(ok), 2);
}

TEST_F(transport, drops_the_repetition_of_an_answered_invite) {
    start_ready();
    auto call = answer_a_call();
    const auto trying = call.take_response(100);
    call.take_response(200);
    call.ack();
    server.take_all();
    server.send(call.invite.text);
    EXPECT_THAT(server.take_summary(), IsEmpty());
    EXPECT_EQ(server.times_received(trying), 1);
}

TEST_F(transport, acknowledges_a_repeated_200_again_for_ten_seconds) {
    start_ready();
    channel().send("hd");
    channel().send("200");
    auto call = server.take_call();
    call.answer(200, {.body = sdp()});
    const auto ack = call.take_request("ACK");
    advance(9s);
    call.answer(200, {.body = sdp()});
    EXPECT_EQ(server.times_received(ack), 2);
    advance(2s);
    call.answer(200, {.body = sdp()});
    EXPECT_EQ(server.times_received(ack), 2);
}

TEST_F(transport, routes_a_callers_requests_back_along_the_record_routes) {
    sip_peer near(*this);
    sip_peer far(*this);
    start_ready();
    channel().send("hd");
    channel().send("200");
    auto call = server.take_call();
    const sip_extras routed{.headers = {strformat("Record-Route: %s, %s", route_to(far), route_to(near))}};
    call.answer(180, routed);
    call.answer(200, {.headers = routed.headers, .body = sdp()});
    channel().send("hu");
    for (const char* method : {"ACK", "BYE"}) {
        const auto request = near.take_request(method);
        EXPECT_THAT(request.headers("Route"), ElementsAre(route_to(near), route_to(far)));
        EXPECT_THAT(request.uri(), HasSubstr(server.address()));
    }
    EXPECT_THAT(far.take_summary(), IsEmpty());
}

TEST_F(transport, routes_a_callees_requests_along_the_record_routes_as_they_came) {
    sip_peer near(*this);
    sip_peer far(*this);
    start_ready();
    auto call = answer_a_call(
        {.headers = {strformat("Record-Route: %s, %s", route_to(near), route_to(far))}, .body = sdp()});
    EXPECT_THAT(call.take_response(200).headers("Record-Route"), ElementsAre(route_to(near), route_to(far)));
    call.ack();
    channel().send("hu");
    EXPECT_THAT(near.take_request("BYE").headers("Route"), ElementsAre(route_to(near), route_to(far)));
    EXPECT_THAT(far.take_summary(), IsEmpty());
}

TEST_F(transport, drops_what_lacks_a_mandatory_header) {
    start_ready();
    for (const char* header :
         {"Via:", "From:", "To:", "Call-ID:", "CSeq:", "CSeq: x INVITE", "From: nobody <>"})
        server.send_request("INVITE", "100", {.headers = {header}, .body = sdp()});
    for (const std::string& datagram :
         {""s, "\r\n\r\n"s, "\0\0\0"s, "INVITE"s, "SIP/2.0 200 OK\r\n\r\n"s, std::string(65000, '\xFF'),
          "BYE sip:a SIP/2.0\r\n" + std::string(65000, ' ')})
        server.send(datagram);
    EXPECT_THAT(server.take_summary(), IsEmpty());
    EXPECT_EQ(leftovers(), "");
    EXPECT_TRUE(answers_options());
}

TEST_F(transport, survives_an_invite_that_is_cut_anywhere) {
    start_ready();
    const std::string invite = server.send_request("INVITE", "nobody", {.body = sdp()}).text;
    for (std::size_t length = 0; length < invite.size(); ++length) {
        server.send(invite.substr(0, length));
        server.send(invite.substr(0, length) + "\r\n\r\n");
    }
    server.take_all();
    EXPECT_TRUE(answers_options());
    expect_all_idle();
}

TEST_F(transport, filters_spam_only_when_asked_to_and_only_within_a_line) {
    const sip_extras spam{.headers = {"Subject: bye User-Agent RTC/1.2"}};
    start_ready();
    server.send_request("OPTIONS", "100", spam);
    EXPECT_THAT(server.take_summary(), ElementsAre("200"));

    start_ready("--spam");
    server.send_request("OPTIONS", "100", spam);
    EXPECT_THAT(server.take_summary(), IsEmpty());
    server.send_request("OPTIONS", "100", {.headers = {"Subject: bye", "User-Agent: RTC/1.2"}});
    EXPECT_THAT(server.take_summary(), ElementsAre("200"));
}

TEST_F(transport, speaks_through_the_cipher_in_both_directions) {
    start("--rc4-crypt --rc4-key key");
    const auto rc4 = [](std::string text) {
        zep::rc4_crypt_afresh("key", text);
        return text;
    };
    EXPECT_EQ(sip_text{rc4(server.take_other_datagrams().at(0).text)}.method(), "REGISTER");
    const auto plain = server.send_request("OPTIONS", "100");
    EXPECT_THAT(server.take_other_datagrams(), IsEmpty());
    server.send(rc4(plain.text));
    EXPECT_EQ(sip_text{rc4(server.take_other_datagrams().at(0).text)}.status(), 200);
}

// A Binding Response with the mapped address 203.0.113.5 and the two bytes of `port`.
std::string binding_response(std::string_view id, std::string_view port) {
    return "\x01\x01\x00\x0C"s.append(id)
        .append("\x00\x01\x00\x08\x00\x01"s)
        .append(port)
        .append("\xCB\x00\x71\x05"s);
}

TEST_F(transport, registers_the_public_address_once_its_own_stun_request_is_answered) {
    sip_peer stun(*this);
    start("-x " + stun.address());
    advance(3s);
    const std::string id = stun.take_other_datagrams().at(0).text.substr(4, 16);
    stun.send(binding_response(std::string(16, 'x'), "\x9C\x40"));
    advance(1s);
    EXPECT_FALSE(server.has_request("REGISTER"));

    stun.send(binding_response(id, "\x9C\x40"));
    const auto registration = server.take_request("REGISTER");
    EXPECT_EQ(uri_of(registration.header("Contact")), "sip:100@203.0.113.5:40000");
    server.respond(registration, 200);

    stun.send(binding_response(id, "\x13\xC4"));
    EXPECT_EQ(phone().s_advertised_address, "203.0.113.5");
    advance(29s);
    EXPECT_FALSE(server.has_request("REGISTER"));
    EXPECT_THAT(stun.take_other_datagrams(), IsEmpty());
    advance(1s);
    EXPECT_EQ(stun.take_other_datagrams().size(), 1U);
}

// Starts the agent through a relay server that asks for no login and whose relay port is `port`. Gives the
// server's end of the control connection.
board::unique_fd start_through_relay(zep_rig& rig, const sip_peer& port) {
    const auto loopback = board::sock_address::ipv4(htonl(INADDR_LOOPBACK), 0);
    const board::unique_fd listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (::bind(listener.get(), loopback.get(), loopback.size()) < 0 || ::listen(listener.get(), 1) < 0)
        throw std::runtime_error(strformat("the relay cannot listen: %m"));

    const int number = board::to_int(*board::cut(port.address(), ':').tail);
    auto control = std::async(std::launch::async, [&] {
        board::unique_fd connection(::accept(listener.get(), nullptr, nullptr));
        board::send_to(connection.get(), "\5\0"s + "\5\0\0\1\x7F\0\0\1"s + board::be16(number));
        return connection;
    });
    rig.start("--relay-server " + board::sock_address::of_socket(listener.get()).text());
    return control.get();
}

// Keep-alives go out every 30 s. They are answered for ten minutes, and then the server falls silent.
void outlive_the_relay(bool control_is_closed) {
    zep_rig rig;
    sip_peer relay_port(rig);
    board::unique_fd control = start_through_relay(rig, relay_port);
    rig.advance(1s);
    for (int round = 0; round < 20; ++round) {
        rig.advance(30s);
        relay_port.send("\xDB\1\0\1\0\0\0\0\0\0"s);
    }
    if (control_is_closed)
        control.reset();
    for (int unanswered = 1; unanswered <= 10; ++unanswered) {
        rig.advance(30s);
        std::fprintf(stderr, "\nsurvived %d\n", unanswered);
    }
}

// The rig lives in the child alone, because its threads would not survive the fork.
TEST(relayed_agent, ends_when_a_seventh_keepalive_is_due_after_six_unanswered) {
    for (const bool control_is_closed : {false, true}) {
        const scratch_board own_board; // the child takes the test's usual one with it
        EXPECT_EXIT(outlive_the_relay(control_is_closed), testing::ExitedWithCode(255),
                    testing::AllOf(HasSubstr("survived 6"), testing::Not(HasSubstr("survived 7"))));
    }
}

} // namespace
} // namespace test
