/*
 * Plays both neighbours of a telephone line, the channel controller on its text link and the SIP
 * server, and checks what passes between them. A test starts the agent with options that choose a
 * dialect or mode, sends it texts as the channel, and then looks at the line's state, the SIP
 * requests that come out or the texts that go back. Taking the channel's texts removes them, so a
 * take also clears the ground for the next check.
 */
#include "zep_test.h"

#include "zep/src/uitrans.h"

namespace test {
namespace {

using namespace testing;
using namespace std::string_literals;

struct link : zep_test {};

TEST_F(link, opens_with_the_text_of_its_dialect) {
    // The s suffix keeps the NUL bytes of a literal, so terminators count in the comparison:
    // "SVRD0\0"s is six bytes, while "RSIP" is four and is expected without one.
    const std::pair<const char*, texts> cases[] = {
        {"", {"RSIP", "SVRD0\0"s, "SVRD0\0"s}},
        {"--oldui", {"LOGIN\0"s}},
        {"--newui",
         {"STATE CCP/1.0\nphone-state: START-IN-PROGRESS\n", "STATE CCP/1.0\nphone-state: IDLE\n\n\n\0"s,
          "INFO CCP/1.0\ninfo-type: REGISTER\nstate: LOGIN\n\n\0"s}},
    };
    for (const auto& [arguments, expected] : cases) {
        start(arguments);
        server.respond(server.take_request("REGISTER"), 200);
        EXPECT_EQ(channel().take_datagrams(), expected) << arguments;
    }
}

TEST_F(link, takes_what_is_no_command_as_input) {
    start_ready();
    for (const char* command :
         {"ssack", "mdebug 1", "ced", "DISPATCH 1", "DISPATCH", "dtmfmute", "MSG", "NTF", ""})
        channel().send(command);
    channel().send_datagram("");
    EXPECT_EQ(line().s_input, "");
    EXPECT_THAT(server.take_summary(), IsEmpty());

    channel().send("HWF");
    EXPECT_EQ(state(), zep::LS_HW_FAIL);
    channel().send("HWS");
    channel().send("hd");
    // PNUM supplies the user in From and RPID the quoted name in Remote-Party-ID. The 200 that
    // follows is no command, so it is dialled.
    channel().send("RPID +15550100");
    channel().send_datagram("PNUM 4711");
    channel().send("200");
    const sip_text invite = server.take_request("INVITE");
    EXPECT_THAT(invite.uri(), StartsWith("sip:200@"));
    EXPECT_THAT(invite.header("From"), HasSubstr("sip:4711@"));
    EXPECT_THAT(invite.header("Remote-Party-ID"), StartsWith("\"+15550100\""));
}

// A channel controller that has started anew believes its channel logged out until it hears otherwise.
TEST_F(link, tells_a_restarted_channel_that_its_account_is_registered_in_every_mode) {
    for (int mode = 0; mode <= 5; ++mode) {
        for (const char* expiry : {"0", "300"}) {
            const std::string arguments = board::strformat("--mode %d -e %s", mode, expiry);
            SCOPED_TRACE(arguments);
            start_ready(arguments);
            channel().send("HWS");
            EXPECT_THAT(channel().take(), ElementsAre("SVRD0"));

            channel().send("HWF");
            EXPECT_EQ(state(), zep::LS_HW_FAIL);
            channel().send("HWS");
            EXPECT_EQ(state(), zep::LS_IDLE);
            EXPECT_THAT(channel().take(), ElementsAre("SVRD0"));
        }
    }
    server.respond_always("REGISTER", 0);
    start();
    // Drops the startup texts, so that the empty result below speaks for HWS alone.
    channel().take();
    channel().send("HWS");
    EXPECT_THAT(channel().take(), IsEmpty());
}

TEST_F(link, notes_which_call_a_console_means) {
    start("--console-phone");
    // Each text is followed by the expected index and call id. An id without an @ is dropped, as
    // in "hd abc", and hf5 gives index 0 and loses its id too. "hd abc" follows "hd def@host", so
    // an id left over from the text before would show.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"hf3", 3, ""},    {":retrieve2 abc@host", 2, "abc@host"},
        {"hd", 2, ""},     {"hd def@host", 2, "def@host"},
        {"hd abc", 2, ""}, {"hf5 abc@host", 0, ""},
        {"hf1 a", 1, ""},
    };
    for (const auto& [text, index, call_id] : cases) {
        line().nm_state = zep::LS_LOGOUT; // where none of these events is acted on
        channel().send(text);
        EXPECT_EQ(line().i_selected_index, index) << text;
        EXPECT_EQ(line().s_selected_call_id, call_id) << text;
    }
}

TEST_F(link, passes_on_messages_and_the_dtmf_switch) {
    start();
    channel().send("MSG 555\nnot registered");
    get_ready();
    // The first newline ends the address, and later ones belong to the body. The leading #2 of
    // #2555 is not part of the user, which is 555.
    channel().send_datagram("MSG #2555\n+15550100\ntwo\nlines");
    const sip_text message = server.take_request("MESSAGE");
    EXPECT_EQ(message.uri(), "sip:555@" + server.address());
    EXPECT_EQ(message.body(), "+15550100\ntwo\nlines");

    const std::string id(50, '7');
    channel().send("NTF 555 " + id);
    EXPECT_EQ(server.take_request("NOTIFY").body(), "Messages-Read: yes\r\nMessage-ID: " + id);

    connect_outgoing();
    for (const auto& [text, value] : {std::pair{"dtmfmute", "1"}, {"dtmfunmute", "0"}}) {
        channel().send(text);
        EXPECT_THAT(media.sessions().at(0).attributes, Contains(Pair("dtmfstart", value)));
    }
}

TEST_F(link, lets_no_caller_give_orders_to_the_channel) {
    start_ready();
    // The escape character in the name and the encoded newline in the user must both vanish, as a
    // newline could begin a second command: x%0Afw123 becomes xfw123.
    server.call("100", {.headers = {"From: \"a\x1b\" <sip:x%0Afw123@host>;tag=1"}, .body = sdp()});
    EXPECT_THAT(channel().take(), Contains("ci(xfw123,a)"));
    line_ui_cmd(line(), "DTMF 1\nhd");
    settle();
    EXPECT_THAT(channel().take(), ElementsAre("DTMF 1hd"));
}

TEST_F(link, keeps_the_latest_texts_for_a_channel_that_does_not_read) {
    start_ready();
    channel().reading = false;
    constexpr int count = 5000;
    for (int number = 1; number <= count; ++number) {
        line_ui_cmd(line(), std::to_string(number));
        app_turn(agent(), 0);
    }
    server.send_request("OPTIONS", "100");
    server.take_response(200);

    channel().reading = true;
    advance(10s);
    const texts received = channel().take();
    // More texts arrive than the queue holds, yet fewer than were sent, so some were dropped. The
    // lower bound also keeps the rbegin indexes below in range.
    ASSERT_THAT(received.size(), AllOf(Gt(zep::max_queued_datagrams), Lt(count)));
    for (int back = 0; back < zep::max_queued_datagrams; ++back)
        ASSERT_EQ(received.rbegin()[back], std::to_string(count - back));
}

TEST_F(link, reaches_a_channel_at_a_dotted_address_and_outlives_it) {
    std::optional<sip_peer> remote(*this);
    start("--no-ui --mg /tmp/mg0 --ui " + remote->address());
    server.respond_always("REGISTER", 200);
    EXPECT_THAT(remote->take_other_datagrams(), Contains(Field(&sip_text::text, "SVRD0\0"s)));
    // Destroys the peer while the agent still has its address, so the five minutes that follow run
    // without a receiver.
    remote.reset();
    EXPECT_NO_THROW(advance(5min));
}

} // namespace
} // namespace test
