// What a call negotiates and tells the media daemon, and the requests that carry keys and texts.

#include "zep_test.h"

#include "zep/sip_stack/message.h"
#include "zep/src/call_sdp.h"
#include "zep/src/phone_media.h"

namespace test {
namespace {

using namespace zep;
using board::strformat;
using sim::mg_switch;
using testing::Contains;
using testing::ContainsRegex;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;
using testing::SizeIs;

struct call_media : zep_test {
    void TearDown() override {
        channel().send("hu");
        expect_all_idle();
    }
};

struct request : call_media {
    // The status of the answer, 0 for none.
    int ask(std::string_view method, std::string_view user, const sip_extras& extras = {}) {
        server.send_request(method, user, extras);
        const auto answers = server.take_all();
        return answers.empty() ? 0 : answers.front().status();
    }
};

std::string session_with(std::string_view streams) {
    return strformat("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n%s", streams);
}

// From the first m-line on, with "PORT" for the daemon's.
std::string streams_of(const sip_text& message, const sim::mg_channel& channel) {
    std::string text = message.body().substr(message.body().find("m="));
    const std::string port = std::to_string(channel.local_rtp.port());
    return text.replace(text.find(port), port.size(), "PORT");
}

const std::string fax =
    session_with("m=image 4100 udptl t38\r\na=T38FaxVersion:1\r\na=T38FaxMaxBuffer:0x100\r\n"
                 "a=T38FaxMaxDatagram:72\r\na=T38FaxUdpEC:t38UDPFEC\r\n");

TEST_F(call_media, offers_the_daemons_codecs_in_its_order) {
    media.offer_codecs({"g729a", "alaw", "g729", "ulaw"});
    start_ready("--obddtmf 1 --dtmf 96 --ptime 30");
    channel().send("hd");
    channel().send("200");
    auto call = server.take_call();
    EXPECT_THAT(call.invite.body(), ContainsRegex("^v=0\r\no=VRN [0-9]+ [0-9]+ IN IP4 127.0.0.1\r\n"
                                                  "s=VRN Session\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm="));
    EXPECT_EQ(streams_of(call.invite, media.channel()),
              "m=audio PORT RTP/AVP 18 8 0 96\r\na=rtpmap:18 G729/8000\r\na=rtpmap:8 PCMA/8000\r\n"
              "a=rtpmap:0 PCMU/8000\r\na=rtpmap:96 telephone-event/8000\r\na=fmtp:96 0-15\r\na=ptime:30\r\n");

    call.answer(200, {.body = sdp({.formats = "3 18 0 101"})});
    EXPECT_EQ(media.channel().codec(), "g729a");
    EXPECT_EQ(media.channel().format->frames_per_packet, 3);
    channel().send("5");
    EXPECT_THAT(media.take_keys(), ElementsAre(media_daemon::sent_key{0, 101, '5'}));
}

// RFC 3551, 3: the dynamic payload types are 96 to 127.
TEST_F(call_media, offers_telephone_events_with_a_dynamic_payload_type) {
    const struct {
        const char* option;
        const char* key; // none: not in the store
        int expected;
    } cases[] = {
        {"--dtmf 127", nullptr, 127},
        {"--dtmf 128", nullptr, 101},
        {"--dtmf 95", nullptr, 101},
        {"", "127", 127},
        {"", "90", 96},
        {"--dtmf 97", "128", 101},
        {"", "1000", 101},
        {"", "-1", 96},
    };
    for (const auto& [option, key, expected] : cases) {
        SCOPED_TRACE(strformat("%s %s", option, key ? key : "-"));
        const std::string arguments = strformat("--obddtmf 1 %s", option);
        if (key) {
            auto keys = account_keys(0, "100", server);
            keys["DTMF_PAYLOAD_TYPE"] = key;
            start_from_store(keys, arguments);
        } else {
            start(arguments);
        }
        get_ready();
        channel().send("hd");
        channel().send("200");
        auto call = server.take_call();
        EXPECT_THAT(call.invite.body(),
                    HasSubstr(strformat("a=rtpmap:%d telephone-event/8000\r\n", expected)));
        call.answer(486);
        channel().send("hu");
    }
}

TEST_F(call_media, keeps_to_the_accounts_codecs_when_told_to) {
    auto keys = account_keys(0, "100", server);
    keys["P0_AUDIO_CODEC_PREFERENCE"] = "alaw";
    start_from_store(keys, "--alias-codec");
    get_ready();
    EXPECT_THAT(connect_incoming().invite.body(), HasSubstr(" 0 8 "));
    EXPECT_EQ(media.channel().codec(), "alaw");
}

TEST_F(call_media, answers_each_kind_of_offer) {
    const std::string events = "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-15\r\n";
    const std::string pcma = "m=audio PORT RTP/AVP 8 101\r\na=rtpmap:8 PCMA/8000\r\n" + events;
    const struct {
        std::string offer, answer, codec, remote;
    } cases[] = {
        {"m=audio 4000 RTP/AVP 18 8 0\r\n",
         "m=audio PORT RTP/AVP 8 0 101\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:0 PCMU/8000\r\n" + events, "alaw",
         "127.0.0.1:4000"},
        {"m=audio 4000 RTP/AVP 97 98\r\na=rtpmap:97 pcmu/8000/1\r\na=rtpmap:98 telephone-event/8000",
         "m=audio PORT RTP/AVP 97 98\r\na=rtpmap:97 PCMU/8000\r\na=rtpmap:98 telephone-event/8000\r\n"
         "a=fmtp:98 0-15\r\n",
         "ulaw", "127.0.0.1:4000"},
        // Refused streams keep their places and their formats.
        {"m=video 5000 RTP/AVP 31 34 96\r\na=rtpmap:96 H264/90000\r\nm=audio 4000 RTP/AVP 8\r\n"
         "c=IN IP4 127.0.0.9\r\n",
         "m=video 0 RTP/AVP 31 34 96\r\n" + pcma, "alaw", "127.0.0.9:4000"},
        {"m=audio 4000 RTP/AVP 8\r\nm=video 5000 RTP/AVP 31\r\n", pcma + "m=video 0 RTP/AVP 31\r\n", "alaw",
         "127.0.0.1:4000"},
        {"m=audio 5000 RTP/SAVP 0\r\nm=audio 4000 RTP/AVP 8\r\n", "m=audio 0 RTP/SAVP 0\r\n" + pcma, "alaw",
         "127.0.0.1:4000"},
        {"m=image 5000 udptl t38\r\nm=audio 4000 RTP/AVP 8\r\n", "m=image 0 udptl t38\r\n" + pcma, "alaw",
         "127.0.0.1:4000"},
        {"m=audio 4000 RTP/AVP 8\r\na=sendonly\r\n",
         "m=audio PORT RTP/AVP 8 101\r\na=rtpmap:8 PCMA/8000\r\na=rtpmap:101 telephone-event/8000\r\n"
         "a=recvonly\r\na=fmtp:101 0-15\r\n",
         "alaw", "127.0.0.1:4000"},
        {"m=audio 4000 RTP/AVP 8\r\na=ptime:30\r\n", pcma + "a=ptime:30\r\n", "alaw", "127.0.0.1:4000"},
    };
    start_ready("--obddtmf 1");
    for (const auto& [offer, answer, codec, remote] : cases) {
        SCOPED_TRACE(offer);
        auto call = server.call("100", {.body = session_with(offer)});
        channel().send("hd");
        EXPECT_EQ(streams_of(call.take_response(200), media.channel()), answer);
        EXPECT_EQ(media.channel().codec(), codec);
        EXPECT_EQ(media.channel().remote_rtp.text(), remote);
        EXPECT_EQ(media.channel().packet_ms(), offer.ends_with("ptime:30\r\n") ? 30 : 20);
        channel().send("hu");
    }
}

TEST_F(call_media, holds_and_resumes_with_rising_versions) {
    start_ready();
    auto call = connect_outgoing();
    const auto version = [&] {
        const std::string body = call.invite.body();
        return std::stoll(body.substr(body.rfind(' ', body.find(" IN IP4") - 1)));
    };
    const auto first = version();
    channel().send(":hold");
    EXPECT_THAT(call.respond_to("INVITE", 200, {.body = sdp()}).body(),
                ContainsRegex("c=IN IP4 0.0.0.0\r\n.*a=sendonly\r\n$"));
    EXPECT_EQ(version(), first + 1);
    channel().send(":hold");
    EXPECT_THAT(call.respond_to("INVITE", 200, {.body = sdp()}).body(),
                ContainsRegex("c=IN IP4 127.0.0.1\r\n.*a=sendrecv\r\n$"));
    EXPECT_EQ(version(), first + 2);
}

TEST_F(call_media, switches_to_fax_when_either_side_asks) {
    start_ready("--t38");
    const auto expect_fax = [&](int who_offered) {
        ASSERT_EQ(media.channels().size(), 1U);
        const sim::mg_channel channel = media.channel();
        EXPECT_TRUE(channel.is_t38());
        EXPECT_EQ(channel.enable, mg_switch::on);
        EXPECT_EQ(channel.remote_rtp.text(), "127.0.0.1:4100");
        const sim::mg_format& format = *channel.format;
        EXPECT_THAT((std::vector<int>{format.payload_type, format.bit_rate, format.bytes_per_frame,
                                      format.samples_per_frame, format.frames_per_packet}),
                    ElementsAre(1, who_offered, 256, 72, 1));
    };
    auto call = connect_incoming();
    sim::mg_channel voice = media.channel();
    call.send("INVITE", {.body = fax});
    EXPECT_EQ(streams_of(call.take_response(200), voice), "m=image PORT udptl t38\r\n");
    call.ack();
    EXPECT_THAT(channel().take(), Contains("T38"));
    expect_fax(1);
    channel().send("hu");

    call = connect_outgoing();
    voice = media.channel();
    channel().send("ced");
    const sip_text offer = call.respond_to("INVITE", 200, {.body = fax});
    EXPECT_EQ(streams_of(offer, voice), "m=image PORT udptl t38\r\n");
    call.take_request("ACK");
    expect_fax(0);
}

TEST_F(call_media, of_a_fax_call_behind_a_nat_starts_with_the_ack) {
    start_ready("--t38");
    phone().s_stun_server = "127.0.0.1";
    auto call = server.call("100", {.body = fax});
    channel().send("hd");
    call.take_response(200);
    EXPECT_EQ(media.channel().enable, mg_switch::off);
    call.ack();
    EXPECT_TRUE(media.channel().is_t38());
    EXPECT_EQ(media.channel().enable, mg_switch::on);
}

TEST_F(call_media, goes_on_with_voice_when_the_peer_declines_fax) {
    for (const int status : {488, 500, 0}) {
        SCOPED_TRACE(status);
        start_ready("--t38");
        auto call = connect_outgoing();
        channel().send("ced");
        if (status == 0) {
            call.take_request("INVITE");
            advance(33s);
        } else {
            call.respond_to("INVITE", status);
        }
        EXPECT_EQ(state(), LS_CONNECTED);
        EXPECT_EQ(media.channel().codec(), "ulaw");
        EXPECT_EQ(media.channel().enable, mg_switch::on);
        EXPECT_FALSE(server.has_request("BYE"));
        channel().send(":hold");
        EXPECT_THAT(call.respond_to("INVITE", 200, {.body = sdp()}).body(), HasSubstr("m=audio"));
        channel().send(":hold");
        channel().send("hu");
        call.respond_to("BYE");
    }
}

TEST_F(call_media, tells_the_daemon_of_the_cipher) {
    start_ready();
    // Set only now, so that the SIP of this test stays plain.
    const auto attributes_with = [&](bool& option) {
        option = true;
        channel().send("hd");
        channel().send("200");
        option = false;
        const auto attributes = media.sessions().at(0).attributes;
        const std::string call_id = message_call_id(*line().pst_current_call->pst_invite_request);
        channel().send("hu");
        return std::pair(attributes, std::to_string(int{call_id.front()}));
    };
    EXPECT_THAT(attributes_with(options.gi_n2c_crypt).first, ElementsAre(Pair("crypt", "N2C")));
    EXPECT_THAT(attributes_with(options.gi_ecm_crypt).first, ElementsAre(Pair("crypt", "ECM")));
    const auto [attributes, key] = attributes_with(options.gi_vos_crypt);
    EXPECT_THAT(attributes, ElementsAre(Pair("callReferenceValue", key), Pair("crypt", "VOS2000")));
}

TEST_F(call_media, agrees_to_the_fast_cipher_only_when_it_is_offered) {
    start_ready();
    server.call("100", {.body = session_with("m=audio 4000 RTP/AVP 0\r\nk=X-ACrypt\r\n")});
    call& c = *line().pst_current_call;
    const auto has_key = [](const sdp_ptr& sdp) {
        return to_text(sdp.get()).find("\nk=X-ACrypt\r\n") != std::string::npos;
    };
    EXPECT_FALSE(has_key(c.pst_local_sdp));

    options.gi_fast_crypt = true;
    EXPECT_TRUE(has_key(call_create_local_sdp(c, *c.pst_remote_sdp)));
    EXPECT_FALSE(has_key(call_create_local_sdp(c, *parse_as<sdp_message_t>(sdp()))));
    EXPECT_TRUE(has_key(line_create_hold_sdp(*line_create_sdp(c))));
    // With the audio taken, not with the video refused before it.
    const auto video_first = parse_as<sdp_message_t>(
        session_with("m=video 5000 RTP/AVP 31\r\nm=audio 4000 RTP/AVP 0\r\nk=X-ACrypt\r\n"));
    const std::string answer = to_text(call_create_local_sdp(c, *video_first).get());
    EXPECT_NE(answer.find("\nk=X-ACrypt\r\n"), std::string::npos) << answer;
    EXPECT_GT(answer.find("\nk=X-ACrypt\r\n"), answer.find("m=audio")) << answer;
    phone_enable_media(c);
    options.gi_fast_crypt = false;
    EXPECT_THAT(media.sessions().at(0).attributes, ElementsAre(Pair("crypt", "X-ACrypt")));
}

TEST_F(call_media, sends_a_key_by_the_configured_method_or_the_peers) {
    start_ready("--obddtmf 3");
    auto call = connect_incoming();
    channel().send("12a");
    channel().send("0");
    const sip_text event = call.respond_to("INFO");
    EXPECT_EQ(event.header("Content-Type"), "audio/telephone-event");
    EXPECT_EQ(event.body(), std::string("\x00\x07\x00\xA0", 4));

    call.send("INVITE", {.headers = {"Accept: application/sdp, application/dtmf-relay"}, .body = sdp()});
    EXPECT_THAT(channel().take(), Contains("T_OB_DTMF 1"));
    channel().send("*2");
    const sip_text relayed = call.respond_to("INFO");
    EXPECT_EQ(relayed.header("Content-Type"), "application/dtmf-relay");
    EXPECT_EQ(relayed.body(), "Signal=*\r\nDuration=160\r\n");
    EXPECT_THAT(media.take_keys(), IsEmpty());
}

TEST_F(request, info_passes_on_what_it_carries_and_nothing_else) {
    using namespace std::string_literals;
    const struct {
        const char* type;
        std::string body;
        texts told;
    } cases[] = {
        {"application/dtmf-relay", "Signal= 1\r\nDuration=160\r\n", {"DTMF 1"}},
        {"application/dtmf-relay", "Duration=160\r\nSIGNAL=#\r\n", {"DTMF #"}},
        {"application/dtmf-relay", "Signal=5\nfw123\n", {"DTMF 5"}},
        {"application/dtmf-relay", "Signal=7", {"DTMF 7"}},
        {"application/dtmf-relay", "Signal=\r\nSignal=5", {}},
        {"application/broadsoft", "play tone\r\nCalling-Number: 12345\r\n", {"SCRI 12345 pending"}},
        {"application/broadsoft", "stop CallWaitingTone\r\n", {"SCRI"}},
        {"audio/telephone-event", "\x00\x07\x00\xA0"s, {"DTMF 0"}},
        {"audio/telephone-event", "\x0B\x07\x00\xA0"s, {"DTMF #"}},
        {"audio/telephone-event", "\x20\x07\x00\xA0"s, {}},
        {"audio/telephone-event", "", {}},
    };
    start_ready();
    auto call = connect_incoming();
    for (const auto& [type, body, told] : cases) {
        call.send("INFO", {.headers = {strformat("Content-Type: %s", type)}, .body = body});
        call.take_response(200);
        EXPECT_EQ(channel().take(), told) << body;
    }
}

TEST_F(request, outside_a_call_gets_its_status) {
    const struct {
        const char *method, *user;
        int status;
    } cases[] = {
        {"OPTIONS", "999", 404}, {"BYE", "100", 481},     {"CANCEL", "100", 481}, {"INFO", "100", 481},
        {"REFER", "100", 400},   {"MESSAGE", "100", 400}, {"NOTIFY", "100", 0},   {"PUBLISH", "100", 0},
    };
    start_ready();
    for (const auto& [method, user, status] : cases)
        EXPECT_EQ(ask(method, user), status) << method;

    server.send_request("OPTIONS", "100");
    const sip_text ok = server.take_response(200);
    EXPECT_EQ(ok.header("Allow"),
              "INVITE, ACK, BYE, CANCEL, OPTIONS, NOTIFY, REFER, REGISTER, MESSAGE, INFO, SUBSCRIBE");
    EXPECT_NE(ok.tag("To"), "");
    EXPECT_THAT(channel().take(), IsEmpty());
}

TEST_F(request, message_reaches_the_channel) {
    const std::string plain = "Content-Type: text/plain";
    start_ready();
    EXPECT_EQ(ask("MESSAGE", "100", {.headers = {plain}, .body = "5550100\nGrüße"}), 200);
    EXPECT_THAT(channel().take(), ElementsAre("MSG 200 0 5550100\nGrüße"));
    ask("MESSAGE", "100",
        {.headers = {plain, "From: <sip:a%0Ab%20c@host>;tag=1", "Message-ID: 7 8"}, .body = "+555\r\nx"});
    EXPECT_THAT(channel().take(), ElementsAre("MSG abc 78 +555\r\nx"));
    ask("MESSAGE", "100", {.headers = {plain}, .body = "555\n" + std::string(2000, 'x')});
    EXPECT_EQ(channel().take().at(0).size(), 1023U);
    EXPECT_EQ(ask("MESSAGE", "999", {.headers = {plain}, .body = "555\nx"}), 400);

    start_ready("--mul-num --u2 101");
    ask("MESSAGE", "101", {.headers = {plain}, .body = "555\nx"});
    EXPECT_THAT(channel().take(), ElementsAre("MSG#2 200 0 555\nx"));
}

// The channel would drop it, which must not be answered 200.
TEST_F(request, message_without_a_gsm_number_to_send_it_to_is_refused_with_the_reason) {
    const std::pair<std::string, std::string> cases[] = {
        {"Hello", "No GSM Number on the First Line"},
        {"Hello\n5550100", "No GSM Number on the First Line"},
        {" 5550100\nHello", "No GSM Number on the First Line"},
        {"+\nHello", "No GSM Number on the First Line"},
        {"555-0100\nHello", "No GSM Number on the First Line"},
        {std::string(21, '5') + "\nHello", "No GSM Number on the First Line"},
        {"5550100", "No GSM Number on the First Line"},
        {"5550100\r\n", "No Text after the GSM Number"},
        {"5550100\n \t\r\n", "No Text after the GSM Number"},
    };
    start_ready();
    for (const auto& [body, reason] : cases) {
        server.send_request("MESSAGE", "100", {.headers = {"Content-Type: text/plain"}, .body = body});
        EXPECT_EQ(server.take_response().start_line(), "SIP/2.0 400 " + reason) << body;
        EXPECT_THAT(channel().take(), IsEmpty()) << body;
    }
    ask("MESSAGE", "100",
        {.headers = {"Content-Type: text/plain"}, .body = "+" + std::string(20, '5') + "\nx"});
    EXPECT_THAT(channel().take(), SizeIs(1));

    // Another front end than ata may take any text.
    start_ready("--newui");
    EXPECT_EQ(ask("MESSAGE", "100", {.headers = {"Content-Type: text/plain"}, .body = "Hello"}), 200);
}

TEST_F(request, notify_tells_of_waiting_messages) {
    const std::pair<const char*, texts> cases[] = {
        {"Messages-Waiting: yes\r\nVoice-Message: 2/8 (0/0)\r\n", {"MWI2"}},
        {"Messages-Waiting: yes\r\nVoicemail: 0/8\r\n", {"MWI"}},
        {" Messages-Waiting: YES\r\n", {"MWI1"}},
        {"Messages-Waiting: no\r\nVoice-Message: 2/8", {"MWI"}},
        {"Messages-Waiting: yes\r\nVoice-Message: 2\r\n", {}},
        {"Message-Account: sip:100@host\r\n", {}},
    };
    start_ready("--mwi 1");
    server.respond_always("SUBSCRIBE", 403);
    for (const auto& [body, told] : cases) {
        const texts headers{"Event: message-summary", "Content-Type: application/simple-message-summary"};
        server.send_request("NOTIFY", "100", {.headers = headers, .body = body});
        EXPECT_THAT(server.take_response(200).header("Date"), EndsWith(" GMT"));
        EXPECT_EQ(channel().take(), told) << body;
    }
}

} // namespace
} // namespace test
