// Calls in both directions through the whole agent: signalling, and every way in which a call ends.

#include "zep_test.h"

namespace test {
namespace {

using namespace zep;
using board::strformat;
using sim::mg_request;
using sim::mg_switch;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;
using testing::StartsWith;

// A plain SDP body with the helper's defaults, for answers and INVITEs where the details of the
// voice don't matter.
const sip_extras with_sdp{.body = sdp()};
const sip_extras holding{.body = sdp({.address = "0.0.0.0"})};
// Tests repeat this same challenge with an unchanged nonce, so the agent has to count its
// attempts; a changed nonce would not tell it anything.
const sip_extras challenge{.headers = {R"(Proxy-Authenticate: Digest realm="test", nonce="n1")"}};

// Whatever a test has done, a line that hangs up is idle and keeps nothing.
struct call_test : zep_test {
    // Tests may finish with calls still ringing, connected or half refused, because the lines are
    // hung up here. The loop reads line_count as the test left it, so a test that sets two or
    // three lines has them hung up as well.
    void TearDown() override {
        for (int index = 0; index < line_count; ++index)
            channel(index).send("hu");
        expect_all_idle();
    }

    // Takes an idle line off hook and dials. The output of going off hook is thrown away, so the
    // next take() shows what the number itself caused. The number must lead to an INVITE; tests of
    // numbers that cannot be called send "hd" and the digits themselves.
    sip_dialog dial(std::string_view number = "200") {
        channel().send("hd");
        channel().take();
        channel().send(number);
        return server.take_call();
    }

    // Checks a call that failed while the handset is still off hook. The media sessions are looked
    // at before "hu" is sent, so the failure itself has to release them and the hang-up cannot
    // hide a leftover.
    void expect_failed_and_hang_up(const char* display = "display LINE BUSY") {
        EXPECT_THAT(channel().take(), IsSupersetOf({"bz", display}));
        EXPECT_THAT(media.sessions(), IsEmpty());
        channel().send("hu");
    }

    // Only for INVITEs, since their final response needs an ACK, without which the agent would go
    // on repeating it. The dialog is passed by value, so the result of server.call() can be handed
    // over directly.
    int final_status(sip_dialog call) {
        const int status = call.take_response().status();
        call.ack();
        return status;
    }
};

struct outgoing_call : call_test {};
struct incoming_call : call_test {};
struct reinvite : call_test {};

TEST_F(outgoing_call, rings_is_answered_and_hung_up) {
    start_ready();
    auto call = dial("5550100#");
    // The closing "#" ends the dialling and is no part of the number: "5550100#" is called as
    // 5550100.
    EXPECT_EQ(call.invite.uri(), strformat("sip:5550100@%s;transport=udp", server.address()));
    EXPECT_THAT(channel().take(), ElementsAre("T_OB_DTMF 0", "ss", "display CONNECTING 5550100"));

    call.answer(180);
    EXPECT_THAT(channel().take(), ElementsAre("wt"));
    // A 180 without SDP gives no place to send voice to, so the channel exists but stays off.
    EXPECT_EQ(media.channel().enable, mg_switch::off);

    // Format 8 is the static payload type of A-law, and the RTCP port is derived as the RTP port
    // plus one, so 4000 gives 4001.
    call.answer(200, {.body = sdp({.formats = "8", .port = 4000})});
    const sip_text ack = call.take_request("ACK");
    EXPECT_EQ(ack.cseq(), call.invite.cseq());
    // The ACK to a 2xx goes to the target given by the answer, which is why it names 200 and not
    // the dialled 5550100.
    EXPECT_EQ(ack.uri(), "sip:200@" + server.address());
    EXPECT_THAT(channel().take(), Contains("CONNECTED"));
    EXPECT_EQ(media.channel().codec(), "alaw");
    EXPECT_EQ(media.channel().remote_rtp.text(), "127.0.0.1:4000");
    EXPECT_EQ(media.channel().remote_rtcp.text(), "127.0.0.1:4001");
    EXPECT_EQ(media.channel().enable, mg_switch::on);

    // A repeated 200 means that the peer may have missed the ACK. The agent has to send the same
    // ACK again, and must not treat the 200 as a new answer.
    call.answer(200, with_sdp);
    EXPECT_EQ(server.times_received(ack), 2);

    channel().send("hu");
    // The ACK reuses the number of its INVITE, so the BYE is the next request to take a new one:
    // INVITE n, ACK n, BYE n + 1.
    EXPECT_EQ(call.respond_to("BYE").cseq(), call.invite.cseq() + 1);
}

TEST_F(outgoing_call, plays_early_media_which_also_serves_a_200_without_sdp) {
    start_ready("--obddtmf 2");
    auto call = dial();
    // The first 183 has no SDP and changes nothing; it takes the second, with SDP, to open the
    // voice path before the answer.
    call.answer(183);
    EXPECT_EQ(state(), LS_DIALING);
    call.answer(183, with_sdp);
    EXPECT_EQ(state(), LS_REMOTE_IN_PROG);
    EXPECT_EQ(media.channel().enable, mg_switch::on);

    // With --obddtmf 2 the digit leaves as an INFO inside the early dialog. That INFO uses up a
    // CSeq number, so the ACK below must recall the number of the INVITE and not take the latest
    // one.
    channel().send("5");
    call.respond_to("INFO");
    // This 200 has no body, so the voice agreed on in the 183 has to stay in force.
    call.answer(200);
    EXPECT_EQ(call.take_request("ACK").cseq(), call.invite.cseq());
    EXPECT_EQ(state(), LS_CONNECTED);
    EXPECT_EQ(media.channel().enable, mg_switch::on);
}

TEST_F(outgoing_call, fails_at_once_on_any_refusal) {
    start_ready();
    // A 404 has a display text of its own, while the others share LINE BUSY. The two redirections
    // are given no Contact by the test, and end like a refusal.
    const std::pair<int, const char*> cases[] = {
        {404, "display VACANT NUMBER"}, {503, "display LINE BUSY"}, {603, "display LINE BUSY"},
        {301, "display LINE BUSY"},     {302, "display LINE BUSY"}, {486, "display LINE BUSY"},
    };
    for (const auto& [status, display] : cases) {
        SCOPED_TRACE(status);
        dial().answer(status);
        // The ACK is the only request that may follow: no second attempt, and no CANCEL or BYE for
        // a call that is already over.
        EXPECT_THAT(server.take_summary(), ElementsAre("ACK"));
        expect_failed_and_hang_up(display);
    }
}

TEST_F(outgoing_call, hangs_up_on_an_answer_that_cannot_carry_voice) {
    start_ready();
    // In turn: no body, a body that is not SDP, a format outside the 0 and 8 that the agent
    // offers, a stream refused by port 0, and a 202, which does not count as an answer even with
    // good SDP.
    const std::pair<int, std::string> cases[] = {
        {200, ""}, {200, "no sdp\r\n"}, {200, sdp({.formats = "18"})}, {200, sdp({.port = 0})}, {202, sdp()}};
    for (const auto& [status, body] : cases) {
        SCOPED_TRACE(body);
        auto call = dial();
        call.answer(180);
        call.answer(status, {.body = body});
        // Any 2xx sets up a dialog at the peer, so the agent cannot just drop the call; it must
        // acknowledge the answer first and then end it with a BYE.
        call.take_request("ACK");
        call.respond_to("BYE");
        expect_failed_and_hang_up();
    }
}

TEST_F(outgoing_call, ends_a_call_whose_answer_has_crossed_our_cancel) {
    start_ready();
    auto call = dial();
    // A CANCEL may go out only once a provisional response has arrived, so the peer has to ring
    // before the line hangs up.
    call.answer(180);
    channel().send("hu");
    call.respond_to("CANCEL");
    // The same line is already in a new call when the late answer comes, which shows that the
    // answer is matched to its own dialog and not to whatever the line is doing.
    auto next = connect_outgoing("300");

    call.answer(200, with_sdp);
    EXPECT_EQ(call.take_request("ACK").cseq(), call.invite.cseq());
    // The BYE must carry the tag of the late 200 for the peer to recognise the dialog, while the
    // new call sees no output and no change of state.
    EXPECT_EQ(call.respond_to("BYE").tag("To"), parameter_of(call.local, "tag"));
    EXPECT_THAT(channel().take(), IsEmpty());
    EXPECT_EQ(state(), LS_CONNECTED);
}

TEST_F(outgoing_call, leaves_nothing_when_the_peer_falls_silent) {
    start_ready();
    dial();
    // An INVITE without any response is given up after 64 times T1, which is 32 s with the usual
    // 500 ms; 33 s is just beyond that.
    advance(33s);
    expect_failed_and_hang_up("display CALL END");

    dial().answer(180);
    channel().send("hu");
    // The CANCEL is never answered, so the idle check in TearDown has to hold without help from
    // the peer.
    EXPECT_TRUE(server.has_request("CANCEL"));
}

TEST_F(outgoing_call, answers_five_challenges_and_no_more) {
    start_ready();
    auto call = dial();
    const sip_text first = call.invite;
    // Five resends are allowed, numbered first + 1 to first + 5. The From header with its tag and
    // the SDP must not change, since this is still the same call and only the credentials are new.
    for (int resend = 1; resend <= 5; ++resend) {
        call.answer(407, challenge);
        const sip_text again = call.take_request("INVITE");
        EXPECT_EQ(again.cseq(), first.cseq() + resend);
        EXPECT_EQ(again.header("From"), first.header("From"));
        EXPECT_EQ(again.body(), first.body());
        EXPECT_EQ(parameter_of(again.header("Proxy-Authorization"), "username"), "user");
    }
    // The sixth challenge is past the limit and counts as a refusal, so a peer that never accepts
    // the credentials cannot keep the agent resending.
    call.answer(407, challenge);
    EXPECT_FALSE(server.has_request("INVITE"));
    expect_failed_and_hang_up();
}

TEST_F(outgoing_call, authenticates_when_anonymous_and_after_ringing) {
    start_ready();
    // The leading "_" asks for an anonymous call and is taken off the number, so "_200" calls 200.
    auto call = dial("_200");
    EXPECT_THAT(call.invite.header("From"), HasSubstr("sip:anonymous@"));
    EXPECT_THAT(call.invite.uri(), StartsWith("sip:200@"));
    call.answer(180);
    call.answer(407, challenge);
    call.take_request("ACK");
    call.take_request("INVITE");
    call.answer(200, with_sdp);
    // The ACK has to follow the INVITE that was answered, which is the resent one and not the one
    // that was challenged.
    EXPECT_EQ(call.take_request("ACK").cseq(), call.invite.cseq());

    channel().send("hu");
    // The BYE carries credentials from the start, and is still sent again when it is challenged.
    // The user name stays "user" although From is anonymous, so it cannot be taken from that
    // header.
    const sip_text bye = call.respond_to("BYE", 407, challenge);
    EXPECT_GT(bye.cseq(), call.invite.cseq());
    EXPECT_NE(bye.header("Proxy-Authorization"), "");
    EXPECT_EQ(parameter_of(call.respond_to("BYE").header("Proxy-Authorization"), "username"), "user");
}

TEST_F(outgoing_call, presents_a_one_time_user_in_the_call_that_it_was_set_for) {
    line_count = 2;
    start_ready("--mul-num");
    auto challenged = dial();
    channel(1).send("hd");
    channel(1).send("PNUM 777");
    challenged.answer(407, challenge);
    challenged.take_request("INVITE");
    channel(1).send("300");
    EXPECT_THAT(server.take_call().invite.header("From"), HasSubstr("sip:777@"));

    // The name 888 is spent on "#9300", which names an identity that is not set up. The call to
    // 400 that follows therefore goes out as 100 again.
    for (const char* text : {"hu", "hd", "PNUM 888", "#9300", "400"})
        channel(1).send(text);
    EXPECT_THAT(server.take_call().invite.header("From"), HasSubstr("sip:100@"));
}

TEST_F(outgoing_call, follows_five_redirections_and_no_more) {
    start_ready();
    auto call = dial("_200");
    for (int hop = 1; hop <= 5; ++hop) {
        // Each hop is a new call with its own Call-ID, but it keeps the caller's wish to be
        // anonymous and still needs just one media session. Hop 1 leads to 301, hop 5 to 305.
        const std::string old_id = call.call_id;
        call.answer(302, {.headers = {strformat("Contact: <sip:30%d@%s>", hop, server.address())}});
        call = server.take_call();
        EXPECT_THAT(call.invite.uri(), StartsWith(strformat("sip:30%d@", hop)));
        EXPECT_THAT(call.invite.header("From"), HasSubstr("sip:anonymous@"));
        EXPECT_NE(call.call_id, old_id);
        EXPECT_EQ(media.sessions().size(), 1U);
    }
    // The sixth redirection, to 306, is not followed, which also puts an end to peers that
    // redirect in a circle.
    call.answer(302, {.headers = {strformat("Contact: <sip:306@%s>", server.address())}});
    EXPECT_FALSE(server.has_request("INVITE"));
    expect_failed_and_hang_up();
}

TEST_F(outgoing_call, answered_on_hold_gets_its_voice_when_resumed) {
    start_ready();
    // The three ways lead to the held answer from different media states: with the 183 the voice
    // is already running when the hold arrives, with the other two it has never started.
    for (const int provisional : {100, 180, 183}) {
        SCOPED_TRACE(provisional);
        auto call = dial();
        call.answer(provisional, provisional == 183 ? with_sdp : sip_extras{});
        call.answer(200, holding);
        call.take_request("ACK");

        // The answer gave no usable address, so this re-INVITE is the first to say where the voice
        // goes; the channel must be switched on with its port, 4242.
        call.send("INVITE", {.body = sdp({.port = 4242})});
        EXPECT_EQ(final_status(call), 200);
        EXPECT_EQ(state(), LS_CONNECTED);
        EXPECT_EQ(media.channel().remote_rtp.text(), "127.0.0.1:4242");
        EXPECT_EQ(media.channel().enable, mg_switch::on);
        channel().send("hu");
        call.respond_to("BYE");
    }
}

TEST_F(outgoing_call, dials_the_whole_number_from_the_identity_that_it_names) {
    start_ready("--mul-num --u2 101");
    const struct {
        const char *dialled, *user, *from;
    } cases[] = {{"555", "555", "100"}, {"#2555", "555", "101"}, {"*21*5;6", "*21*5;6", "100"}};
    // "#2" picks the identity set by --u2 and is removed, so "#2555" calls 555 from 101. In
    // "*21*5;6" the stars and the semicolon belong to the number and must reach the URI unchanged.
    for (const auto& [dialled, user, from] : cases) {
        auto call = dial(dialled);
        EXPECT_THAT(call.invite.uri(), StartsWith(strformat("sip:%s@", user)));
        EXPECT_THAT(call.invite.header("From"), HasSubstr(strformat("sip:%s@", from)));
        call.answer(486);
        channel().send("hu");
    }
    channel().send("hd");
    // No ninth identity exists, so the call fails locally, before any INVITE is sent.
    channel().send("#9555");
    EXPECT_FALSE(server.has_request("INVITE"));
    expect_failed_and_hang_up("display NOT REGISTERED");
}

// "#k" names the account k + 1, so "#0" the first of them.
TEST_F(outgoing_call, dials_from_the_account_that_it_names) {
    settings keys = account_keys(1, "101", server);
    keys.merge(account_keys(2, "102", server));
    keys.merge(account_keys(3, "103", server));
    start_from_store(keys, "--mul-svr");
    get_ready();
    const struct {
        const char *dialled, *from;
    } cases[] = {{"#0555", "101"}, {"555", "102"}, {"#1555", "102"}, {"#2555", "103"}};
    // Dialling without "#" does not mean the first account: plain 555 goes out from 102, just as
    // "#1555" does.
    for (const auto& [dialled, from] : cases) {
        SCOPED_TRACE(dialled);
        auto call = dial(dialled);
        EXPECT_THAT(call.invite.uri(), StartsWith("sip:555@"));
        EXPECT_THAT(call.invite.header("From"), HasSubstr(strformat("sip:%s@", from)));
        call.answer(486);
        channel().send("hu");
    }
    // "#3" would be a fourth account where three are stored, and a lone "#" names none. Neither
    // may fall back to another account.
    for (const char* dialled : {"#3555", "#"}) {
        channel().send("hd");
        channel().send(dialled);
        EXPECT_FALSE(server.has_request("INVITE")) << dialled;
        expect_failed_and_hang_up("display NOT REGISTERED");
    }
}

TEST_F(outgoing_call, can_be_placed_after_any_number_of_channels_that_failed_to_open) {
    start_ready();
    // Each round has one outgoing and one incoming call fail, and there is one round more than the
    // number of sessions. If either failure kept its session, none would be left for the call at
    // the end.
    for (int attempt = 0; attempt <= MG_MAX_SESSIONS; ++attempt) {
        // The refusal covers one request only, so it is set up anew before each of the two calls.
        media.refuse_next(mg_request::open_channel);
        channel().send("hd");
        channel().send("200");
        expect_failed_and_hang_up("display LINE ERROR");
        media.refuse_next(mg_request::open_channel);
        EXPECT_EQ(final_status(server.call("100")), 606);
    }
    connect_outgoing();
}

TEST_F(outgoing_call, from_before_a_restart_of_the_daemon_closes_no_newer_session) {
    start_ready();
    auto old = connect_outgoing();
    // Starting the media daemon again drops the session of the connected call, while the agent
    // still holds that call and its old session. The pause gives the agent time to notice.
    media.start();
    advance(2s);
    server.call("100");
    // Ending the old call must not close by mistake the session opened for the ringing one, so one
    // session has to remain.
    old.send("BYE");
    EXPECT_EQ(media.sessions().size(), 1U);
    // This is longer than a call may ring unanswered, so the new call also runs into its timeout.
    advance(200s);
}

TEST_F(incoming_call, rings_is_answered_and_hung_up) {
    start_ready();
    auto call = server.call("100", {.headers = {"Alert-Info: <3>"}, .body = sdp()});
    // The To tag identifies the dialog for the peer, so the 100, the 180 and the 200 must all
    // carry the same one.
    const std::string tag = call.take_response(100).tag("To");
    EXPECT_EQ(call.take_response(180).tag("To"), tag);
    // The number in the Alert-Info header selects the ring, so "<3>" gives "rg3".
    EXPECT_THAT(channel().take(), ElementsAre("T_OB_DTMF 0", "ci(200,)", "rg3"));
    EXPECT_EQ(media.channel().enable, mg_switch::off);

    channel().send("hd");
    const sip_text ok = call.take_response(200);
    EXPECT_EQ(ok.tag("To"), tag);
    EXPECT_THAT(ok.body(),
                HasSubstr(strformat("m=audio %d RTP/AVP 0 8\r\n", media.channel().local_rtp.port())));
    EXPECT_EQ(media.channel().enable, mg_switch::on);
    call.ack();
    // An acknowledged call has no time limit, so no timer of the ringing or answering phase may
    // still be running.
    advance(1h);
    EXPECT_EQ(state(), LS_CONNECTED);

    call.send("BYE");
    EXPECT_EQ(call.take_response(200).header("To"), ok.header("To"));
    EXPECT_THAT(channel().take(), Contains("bz"));
    EXPECT_THAT(media.sessions(), IsEmpty());
}

TEST_F(incoming_call, ends_unanswered_in_each_way) {
    start_ready();
    // The caller gives up with a CANCEL or a BYE, the called side declines by hanging up or by
    // DND, or nobody reacts until the ringing times out after about three minutes. The final
    // response has to say which it was, with the tag of the 180.
    const std::pair<int, std::function<void(sip_dialog&)>> cases[] = {
        {487, [](sip_dialog& call) { call.cancel(); }},    {487, [](sip_dialog& call) { call.send("BYE"); }},
        {486, [&](sip_dialog&) { channel().send("hu"); }}, {480, [&](sip_dialog&) { channel().send("DND"); }},
        {408, [&](sip_dialog&) { advance(181s); }},
    };
    for (const auto& [status, end] : cases) {
        auto call = server.call("100");
        const std::string tag = call.take_response(180).tag("To");
        end(call);
        EXPECT_EQ(call.take_response(status).tag("To"), tag);
        call.ack();
        EXPECT_EQ(state(), LS_IDLE);
        EXPECT_THAT(media.sessions(), IsEmpty());
    }
}

TEST_F(incoming_call, outlives_a_cancel_that_comes_after_the_answer) {
    start_ready();
    auto call = connect_incoming();
    call.cancel();
    // The CANCEL itself gets a 200, but no 487 follows, since an INVITE that has its final answer
    // can no longer be cancelled.
    EXPECT_THAT(server.take_summary(), ElementsAre("200"));
    EXPECT_EQ(state(), LS_CONNECTED);
}

TEST_F(incoming_call, is_hung_up_when_our_answer_is_never_acknowledged) {
    start_ready();
    auto call = server.call("100");
    channel().send("hd");
    // The agent repeats its 200 for 64 times T1, or 32 s, while it waits for the ACK. At 31 s the
    // call is still up; at 33 s it has been given up with a BYE.
    advance(31s);
    EXPECT_EQ(state(), LS_CONNECTED);
    advance(2s);
    call.respond_to("BYE");
    EXPECT_THAT(channel().take(), Contains("bz"));
}

TEST_F(incoming_call, is_not_answered_by_a_second_invite) {
    start_ready();
    auto call = server.call("100");
    call.take_response(180);
    // This INVITE comes inside the dialog that is still ringing. It is refused on its own, and the
    // first one goes on waiting for the handset.
    call.send("INVITE", with_sdp);
    EXPECT_EQ(final_status(call), 403);
    EXPECT_EQ(state(), LS_RINGING);
}

TEST_F(incoming_call, is_refused_for_each_reason) {
    start_ready();
    const std::string here = sip_address().text();
    // The first case has a To tag, as if it belonged to a dialog, but the agent knows no such
    // call. In the fifth, ";port=2" names a second line, which this test does not set up.
    const std::pair<int, sip_extras> cases[] = {
        {400, {.headers = {"To: <sip:100@host>;tag=1"}, .body = sdp()}},
        {400, {.body = sdp(), .uri = "sip:" + here}},
        {400, {.body = "no sdp\r\n"}},
        {404, {.body = sdp(), .uri = "sip:999@" + here}},
        {403, {.body = sdp(), .uri = "sip:100@" + here + ";port=2"}},
        {606, {.body = sdp({.formats = "18"})}},
        {606, {.body = sdp({.formats = "101"})}},
    };
    for (const auto& [status, extras] : cases) {
        auto call = server.call("100", extras);
        const std::string to = call.take_response(status).header("To");
        call.ack();
        EXPECT_NE(to.find("tag="), to.npos);
        // Equal first and last positions mean exactly one tag: the agent adds one where it is
        // missing, and does not add a second to the request that brought its own.
        EXPECT_EQ(to.find("tag="), to.rfind("tag="));
        EXPECT_EQ(state(), LS_IDLE);
    }
}

TEST_F(incoming_call, takes_the_line_that_is_named_or_preferred) {
    line_count = 3;
    start_ready("--df-line 2");
    const sip_extras first_line{.body = sdp(), .uri = "sip:100@" + sip_address().text() + ";port=1"};
    server.call("100");
    EXPECT_EQ(state(1), LS_RINGING);
    server.call("100", first_line);
    EXPECT_EQ(state(0), LS_RINGING);
    // A call for a named line that is taken is refused, and does not move on to the free third
    // line.
    EXPECT_EQ(final_status(server.call("100", first_line)), 403);
    EXPECT_EQ(state(2), LS_IDLE);
}

TEST_F(incoming_call, waits_unheard_on_a_busy_line_while_there_is_room) {
    start_ready("--early-media");
    connect_outgoing();
    auto waiting = server.call("100");
    // With --early-media the waiting call is answered by a 183 with SDP and so needs a channel,
    // which must stay off until someone takes the call.
    EXPECT_THAT(waiting.take_response(183).body(), HasSubstr("m=audio"));
    EXPECT_THAT(channel().take(), Contains("SCRI 200 pending"));
    EXPECT_EQ(media.channel().enable, mg_switch::off);
    // One call may wait here; the next is turned away as busy.
    EXPECT_EQ(final_status(server.call("100")), 486);

    waiting.cancel();
    waiting.take_response(487);
    EXPECT_THAT(channel().take(), IsSupersetOf({"CDR I 200 \"\" 0 0", "SCRI"}));
    EXPECT_EQ(state(), LS_CONNECTED);
}

TEST_F(incoming_call, that_is_turned_away_leaves_the_caller_id_of_the_next_call_alone) {
    start_ready("--max-pending-call 1");
    // The caller ID is set for the next outgoing call, and the incoming call that is refused in
    // between must not use it up or clear it.
    channel().send("RPID 5550100");
    channel().send("hd");
    auto refused = server.call("100");
    const sip_text ringing = refused.take_response(180);
    EXPECT_EQ(final_status(refused), 486);
    channel().send("200");
    EXPECT_THAT(server.take_call().invite.header("Remote-Party-ID"), HasSubstr("5550100"));
    // The long wait shows that the 180 of the refused call is not repeated once that call is gone.
    advance(2min);
    EXPECT_EQ(server.times_received(ringing), 1);
}

TEST_F(incoming_call, meets_a_busy_line_as_configured) {
    const std::pair<const char*, texts> cases[] = {
        {"--nowait", {"486"}},
        {"--mode 5", {"180", "486"}},
        {"-t 2 -f 300", {"302"}},
    };
    for (const auto& [arguments, answers] : cases) {
        start_ready(arguments);
        // Off hook without a number is enough to make the line busy.
        channel().send("hd");
        server.call("100");
        EXPECT_EQ(server.take_summary(), answers) << arguments;
    }
}

TEST_F(incoming_call, is_forwarded_always_or_when_nobody_answers) {
    for (const int type : {FORWARD_ALWAYS, FORWARD_NO_ANSWER}) {
        start_ready(strformat("-t %d -f 300", type));
        auto call = server.call("100");
        // Forwarding always answers without any wait, while forwarding on no answer lets the line
        // ring first and has run out by 31 s.
        advance(type == FORWARD_ALWAYS ? 0s : 31s);
        EXPECT_EQ(uri_of(call.take_response(302).header("Contact")), "sip:300@" + server.address());
    }
}

TEST_F(incoming_call, names_its_caller_and_in_gateway_mode_the_called_number) {
    start_ready("--gateway 1");
    // P-Asserted-Identity comes before Remote-Party-ID, which comes before From; an identity
    // without a user part is passed over. In the first case "%0A" decodes to a line feed, which is
    // dropped, so "fw123" stays part of the name and cannot pass for a message like the
    // "fw5550100" below.
    const std::pair<texts, const char*> cases[] = {
        {{R"(From: "Bob" <sip:x%0Afw123@host>;tag=1)"}, "ci(xfw123,Bob)"},
        {{R"(Remote-Party-ID: "5551" <sip:x@host>)"}, "ci(5551,)"},
        {{R"(Remote-Party-ID: "5551" <sip:x@host>)", R"(P-Asserted-Identity: "Eve" <sip:5552@host>)"},
         "ci(5552,Eve)"},
        {{R"(P-Asserted-Identity: <sip:host>)"}, "ci(200,)"},
    };
    for (const auto& [headers, caller] : cases) {
        server.call("5550100", {.headers = headers, .body = sdp()});
        EXPECT_THAT(channel().take(), ElementsAre("T_OB_DTMF 0", caller, "fw5550100"));
        channel().send("hu");
        channel().take();
    }
}

TEST_F(incoming_call, and_messages_come_from_the_trunk_gateway_alone) {
    sip_peer trunk(*this, "127.0.0.2");
    sip_peer other_port(*this, "127.0.0.2");
    sip_peer longer_address(*this, "127.0.0.20");
    const auto is_admitted = [&](sip_peer& peer, const char* user) {
        peer.call(user);
        const bool rings = state() == LS_RINGING;
        // Read before the hang-up, the state tells whether the call was let in. The hang-up then
        // turns a ringing call into a 486, while a call that was kept out has already had its 403.
        channel().send("hu");
        EXPECT_EQ(peer.take_response().status(), rings ? 486 : 403);
        peer.send_request("MESSAGE", "100", {.headers = {"Content-Type: text/plain"}, .body = "555\nhi"});
        EXPECT_EQ(peer.take_response().status(), rings ? 200 : 403);
        return rings;
    };
    start_ready("--gateway 1 --trunk-gw 127.0.0.2");
    // A gateway given without a port admits any port of that host; given with one, as below, it
    // admits that port alone.
    EXPECT_TRUE(is_admitted(other_port, "100"));
    EXPECT_FALSE(is_admitted(longer_address, "100"));
    EXPECT_FALSE(is_admitted(longer_address, "5550100"));
    start_ready("--trunk-gw " + trunk.address());
    EXPECT_TRUE(is_admitted(trunk, "100"));
    EXPECT_FALSE(is_admitted(other_port, "100"));
}

TEST_F(incoming_call, replaces_only_the_current_call_named_in_whole) {
    // There is room for three waiting calls, so the 486 below comes from what Replaces names and
    // not from a full queue.
    start_ready("--max-pending-call 3");
    auto old = connect_incoming();
    const auto replacing = [&](const std::string& call_id) {
        return server.call("100",
                           {.headers = {"Replaces: " + call_id + ";to-tag=a;from-tag=b"}, .body = sdp()});
    };
    // One character too many makes it a different Call-ID, so this becomes an ordinary waiting
    // call. Naming that waiting call is then refused, since it is not the current one.
    auto waiting = replacing(old.call_id + "x");
    EXPECT_THAT(server.take_summary(), ElementsAre("100", "180"));
    EXPECT_EQ(final_status(replacing(waiting.call_id)), 486);
    waiting.cancel();

    // The old call is on hold when it is replaced, so the new one must switch the voice on itself
    // and cannot inherit the held state.
    old.send("INVITE", holding);
    EXPECT_EQ(final_status(old), 200);
    channel().take();
    EXPECT_EQ(final_status(replacing(old.call_id)), 200);
    old.respond_to("BYE");
    EXPECT_EQ(state(), LS_CONNECTED);
    EXPECT_THAT(channel().take(), Not(Contains(StartsWith("rg"))));
    EXPECT_EQ(media.channels().size(), 1U);
    EXPECT_EQ(media.channel().enable, mg_switch::on);
}

TEST_F(incoming_call, without_sdp_gets_our_offer_and_its_voice_from_the_ack) {
    start_ready();
    auto call = server.call("100", {});
    channel().send("hd");
    // An INVITE without SDP leaves the offer to the agent. The peer's answer then comes in the
    // ACK, so there is no address for the voice before that.
    EXPECT_THAT(call.take_response(200).body(), HasSubstr(" RTP/AVP 0 8\r\n"));
    EXPECT_EQ(media.channel().enable, mg_switch::off);
    call.ack({.body = sdp({.formats = "8"})});
    EXPECT_EQ(media.channel().codec(), "alaw");
    EXPECT_EQ(media.channel().enable, mg_switch::on);
}

TEST_F(reinvite, of_the_peer_holds_resumes_and_moves_the_voice) {
    start_ready();
    auto call = connect_incoming();
    const std::string own_to = call.remote;
    const std::string held[] = {holding.body, "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                              "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 0.0.0.0\r\n"};
    for (int port = 5000; const std::string& body : held) {
        call.send("INVITE", {.body = body});
        EXPECT_EQ(call.take_response(200).header("To"), own_to);
        call.ack();
        EXPECT_THAT(channel().take(), ElementsAre("music", "held"));
        EXPECT_EQ(media.channel().enable, mg_switch::off);

        // The port goes up before it is used, so the two rounds resume at 5002 and 5004, and the
        // second cannot pass with values left from the first.
        call.send("INVITE", {.body = sdp({.formats = "8", .port = port += 2})});
        EXPECT_EQ(final_status(call), 200);
        EXPECT_THAT(channel().take(), Contains("retrieved"));
        EXPECT_EQ(media.channel().remote_rtp.port(), port);
        EXPECT_EQ(media.channel().codec(), "alaw");
        EXPECT_EQ(media.channel().enable, mg_switch::on);
    }

    call.send("INVITE");
    // The new offer lists both formats again, although the call has settled on A-law by now.
    EXPECT_THAT(call.take_response(200).body(), HasSubstr(" RTP/AVP 0 8\r\n"));
    call.ack({.body = sdp({.port = 6000})});
    EXPECT_EQ(media.channel().remote_rtp.port(), 6000);
}

TEST_F(reinvite, that_we_refuse_ends_the_call) {
    start_ready();
    auto call = connect_incoming();
    const std::string own_to = call.remote;
    call.send("INVITE", {.body = sdp({.formats = "18"})});
    EXPECT_EQ(call.take_response(606).header("To"), own_to);
    // The refusal alone would leave the old session running, so the agent ends the call itself,
    // and the line then waits for the handset to be put down.
    call.respond_to("BYE");
    EXPECT_EQ(state(), LS_CALL_END);
}

TEST_F(reinvite, of_ours_stays_one_through_five_challenges) {
    start_ready();
    auto call = connect_outgoing();
    channel().send(":hold");
    const sip_text first = call.take_request("INVITE");
    for (int resend = 1; resend <= 5; ++resend) {
        call.answer(407, challenge);
        const sip_text again = call.take_request("INVITE");
        EXPECT_EQ(again.header("To"), first.header("To"));
        // Each resend must still ask for hold, and stay in the dialog by keeping the peer's tag in
        // To.
        EXPECT_THAT(again.body(), HasSubstr("c=IN IP4 0.0.0.0"));
    }
    call.answer(407, challenge);
    EXPECT_FALSE(server.has_request("INVITE"));
    // Unlike a new call, a re-INVITE that fails at the sixth challenge leaves the call itself
    // connected.
    EXPECT_EQ(state(), LS_CONNECTED);
    EXPECT_THAT(server.take_summary(), Not(Contains("BYE")));
    channel().send("hu");
    call.respond_to("BYE");
}

// Only a peer that has lost the dialog ends the call (RFC 3261, 12.2.1.2); after any other failure the
// call is held as before.
TEST_F(reinvite, of_ours_that_fails_ends_the_call_only_when_the_dialog_is_gone) {
    for (const char* mode : {"", "--mode 3"}) {
        for (const int status : {100, 408, 481, 500}) {
            SCOPED_TRACE(strformat("%s %d", mode, status));
            start_ready(mode);
            auto call = connect_outgoing();
            channel().send(":hold");
            call.respond_to("INVITE", 200, with_sdp);
            channel().send(":hold");
            // The 100 stands for a peer that never gives a final answer, so that case needs the 33
            // s to time out.
            call.respond_to("INVITE", status);
            advance(status == 100 ? 33s : 0s);
            if (status == 408 || status == 481) {
                call.respond_to("BYE");
                EXPECT_EQ(state(), LS_CALL_END);
                continue;
            }
            EXPECT_FALSE(server.has_request("BYE"));
            EXPECT_EQ(state(), LS_HOLDING);
            // The 200 to this BYE proves that the agent still knows the dialog after the failed
            // request.
            call.send("BYE");
            EXPECT_EQ(call.take_response().status(), 200);
        }
    }
}

TEST_F(reinvite, of_ours_that_a_newer_one_has_overtaken_is_only_acknowledged) {
    start_ready();
    auto call = connect_outgoing();
    channel().send(":hold");
    channel().send(":hold");
    // Both INVITEs are taken before either is answered, so the first answer arrives when its
    // request is already out of date.
    const sip_text requests[] = {call.take_request("INVITE"), call.take_request("INVITE")};
    for (const sip_text& request : requests) {
        server.respond(request, 200, with_sdp);
        // Each 200 needs its own ACK with its own number, or the peer would go on repeating it.
        EXPECT_EQ(call.take_request("ACK").cseq(), request.cseq());
    }
    EXPECT_THAT(server.take_summary(), IsEmpty());
    // The second ":hold" took back the first, and the late answer to the first must not bring the
    // hold back.
    EXPECT_EQ(state(), LS_CONNECTED);
}

} // namespace
} // namespace test
