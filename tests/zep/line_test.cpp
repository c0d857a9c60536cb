// One line with more than one call: hold, waiting, dispatch, conference, transfer and the five modes.

#include "zep_test.h"

namespace test {
namespace {

using board::strformat;
using sim::mg_switch;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::StartsWith;
using namespace zep;

const sip_extras with_sdp{.body = sdp()};
const sip_extras with_hold{.body = sdp({.address = "0.0.0.0"})};

struct busy_line : zep_test {
    // Sends a text and gives what the line has said to it.
    texts press(std::string_view text) {
        // What the line said before is thrown away here, so a test that cares about it must take
        // it before the next press.
        channel().take();
        channel().send(text);
        return channel().take();
    }

    // Accepts the agent's re-INVITE and gives its offer.
    static std::string accept_reinvite(sip_dialog& party) {
        // respond_to gives back the request that it answered, which is where the offer comes from.
        // The ACK is taken as well, so that it does not turn up in a later summary.
        std::string offer = party.respond_to("INVITE", 200, with_sdp).body();
        party.take_request("ACK");
        return offer;
    }

    static void expect_held(sip_dialog& party) { EXPECT_THAT(accept_reinvite(party), HasSubstr("0.0.0.0")); }
    static void expect_resumed(sip_dialog& party) {
        EXPECT_THAT(accept_reinvite(party), HasSubstr("sendrecv"));
    }

    // The opposite direction of accept_reinvite: here the peer makes the offer and the agent has
    // to accept it.
    static void reinvite(sip_dialog& party, const sip_extras& offer) {
        party.send("INVITE", offer);
        party.take_response(200);
        party.ack();
    }

    // Reports on a transfer as a REFER's recipient does: the body is a status line, where 1xx
    // means still under way and a higher status is final.
    static void notify(sip_dialog& party, int status, const std::string& event = "refer") {
        party.send("NOTIFY", {.headers = {"Event: " + event, "Content-Type: message/sipfrag"},
                              .body = strformat("SIP/2.0 %d Reason\r\n", status)});
    }

    // Rings, answers with a session and takes the ACK, so the returned dialog is established and
    // has no request left over from its setup.
    sip_dialog answered_call() {
        sip_dialog party = server.take_call();
        party.answer(180);
        party.answer(200, with_sdp);
        party.take_request("ACK");
        return party;
    }

    // A call from 300 while the line is taken. The agent rings back with 180, and the dialog stays
    // unanswered until a test acts on it.
    sip_dialog waiting_call() {
        sip_dialog party = server.call("100", {.headers = {"From: <sip:300@peer>;tag=w"}, .body = sdp()});
        party.take_response(180);
        return party;
    }

    // Holds `first` with a flash and calls "300".
    sip_dialog second_call(sip_dialog& first) {
        press("hf");
        // The flash sends a re-INVITE to hold the first call, and it has to be accepted before the
        // second number is dialled.
        expect_held(first);
        press("300");
        return answered_call();
    }

    // How the calls' voice is switched, oldest call first.
    std::vector<mg_switch> voices() {
        std::vector<mg_switch> all;
        for (const auto& open : media.channels())
            all.push_back(open.enable);
        return all;
    }

    void hang_up_and_expect_idle() {
        press("hu");
        expect_all_idle();
    }
};

TEST_F(busy_line, reports_a_call_in_each_dialect) {
    const struct {
        const char* option;
        texts expected;
    } dialects[] = {
        {"",
         {"dial", "dl", "T_OB_DTMF 0", "ss", "display CONNECTING 200", "wt", "ss", "callstate 200,,0", "SCRI",
          "LED:OFF", "CONNECTED", "bz", "display CALL END", "CDR O 200 \"\" 1704110400 7", "idle", "SCRI",
          "LED:OFF"}},
        {"--oldui", {"dl", "T_OB_DTMF 0", "wt", "REASON CALLEND", "hu"}},
        {"--newui",
         {"STATE CCP/1.0\nphone-state: DIAL\n\n\n", "T_OB_DTMF 0",
          "STATE CCP/1.0\nphone-state: DIALING\nnumber: 200\n\n\n",
          "STATE CCP/1.0\nphone-state: REMOTE-RINGING\n\n\n",
          "STATE CCP/1.0\nphone-state: CONNECTED\nnumber: 200\nname: \nduration: 0\npending: \n\n\n",
          "INFO CCP/1.0\ninfo-type: CDR\ndirection: OUT\nnumber: 200\nname: \nstart: 1704110400\nduration: 7\n\n",
          "STATE CCP/1.0\nphone-state: CALL-END\n\n\n", "STATE CCP/1.0\nphone-state: IDLE\npending: \n\n\n"}},
    };
    for (const auto& dialect : dialects) {
        start_ready(dialect.option);
        // Fixes the start time that the CDR lines repeat; the seven seconds added after the answer
        // become their duration.
        clock.set_wall_time(1704110400);
        channel().send("hd");
        channel().send("200#");
        sip_dialog party = answered_call();
        advance(7s);
        party.send("BYE");
        channel().send("hu");
        EXPECT_EQ(channel().take(), dialect.expected) << dialect.option;
    }
}

TEST_F(busy_line, holds_and_resumes_with_one_key) {
    start_ready();
    auto party = connect_outgoing();
    EXPECT_THAT(press(":hold"), ElementsAre("LED:ON", "display HOLDING", "ss"));
    expect_held(party);
    EXPECT_THAT(voices(), ElementsAre(mg_switch::off));

    // The call keeps its clock while held: after these five seconds the resumption reports
    // callstate 200,,5.
    advance(5s);
    EXPECT_THAT(press(":hold"), ElementsAre("ss", "callstate 200,,5", "SCRI", "LED:OFF"));
    expect_resumed(party);
    EXPECT_THAT(voices(), ElementsAre(mg_switch::on));
    hang_up_and_expect_idle();
}

// A refused re-INVITE leaves the session as it was (RFC 3261, 14.1): the peer is still heard, and nothing
// ends.
TEST_F(busy_line, goes_back_to_a_call_that_will_not_be_held) {
    // Status 0 stands for a peer that does not answer the re-INVITE at all.
    const std::pair<const char*, int> cases[] = {{":hold", 403}, {":hold", 488}, {":hold", 500},
                                                 {":hold", 603}, {":hold", 0},   {"hf", 500}};
    for (const auto& [key, status] : cases) {
        SCOPED_TRACE(strformat("%s %d", key, status));
        start_ready();
        auto party = connect_outgoing();
        advance(3s);
        press(key);
        if (status == 0) {
            party.take_request("INVITE");
            // Just past 32 seconds, which is 64 times T1, when an INVITE transaction without a
            // response times out.
            advance(33s);
        } else {
            party.respond_to("INVITE", status);
            party.take_request("ACK");
        }
        // Only the start of callstate is compared, as its seconds differ between the refused cases
        // and the one that timed out.
        EXPECT_THAT(channel().take(), ElementsAre("ss", StartsWith("callstate 200,,"), "SCRI", "LED:OFF"));
        EXPECT_EQ(state(), LS_CONNECTED);
        EXPECT_THAT(voices(), ElementsAre(mg_switch::on));
        // An empty summary means that no BYE went out, so the refusal did not end the call.
        EXPECT_THAT(server.take_summary(), IsEmpty());

        // The failed attempt must leave nothing behind: the same key has to hold and resume the
        // call as usual.
        EXPECT_THAT(press(":hold"), ElementsAre("LED:ON", "display HOLDING", "ss"));
        expect_held(party);
        press(":hold");
        expect_resumed(party);
        press("hu");
        party.respond_to("BYE");
        expect_all_idle();
    }
}

TEST_F(busy_line, keeps_holding_a_call_that_will_not_be_resumed) {
    start_ready("--newui");
    auto party = connect_outgoing();
    press(":hold");
    expect_held(party);
    press(":hold");
    party.respond_to("INVITE", 500);
    party.take_request("ACK");
    // The channel is told HOLDING again, because the attempt to resume has left the call where it
    // was.
    EXPECT_THAT(channel().take(), ElementsAre("STATE CCP/1.0\nphone-state: HOLDING\nnumber: 200\n\n"));
    EXPECT_EQ(state(), LS_HOLDING);
    EXPECT_THAT(voices(), ElementsAre(mg_switch::off));

    press(":hold");
    expect_resumed(party);
    EXPECT_EQ(state(), LS_CONNECTED);
    EXPECT_THAT(server.take_summary(), IsEmpty());
    hang_up_and_expect_idle();
}

TEST_F(busy_line, ends_its_holding_only_when_the_held_party_hangs_up) {
    start_ready("--max-pending-call 3");
    auto held = connect_outgoing();
    press(":hold");
    expect_held(held);

    auto waiting = waiting_call();
    // A caller who gives up while another call is held must not be mistaken for the held party.
    waiting.cancel();
    EXPECT_EQ(state(), LS_HOLDING);

    channel().take();
    held.send("BYE");
    EXPECT_THAT(channel().take(), ElementsAre("bz", "display CALL END", StartsWith("CDR O 200 ")));
    expect_all_idle();
}

TEST_F(busy_line, gives_voice_to_a_call_that_its_peer_brings_back_after_the_hang_up) {
    start_ready();
    auto party = connect_outgoing();
    press(":hold");
    expect_held(party);
    // Hanging up while the call is held does not end it, so the peer can still bring it back with
    // a re-INVITE.
    press("hu");

    reinvite(party, with_sdp);
    EXPECT_THAT(channel().take(), ElementsAre("SCRI PICK UP TO RECONNECT 200", "lchold"));
    press("hd");
    // The output of hd itself was already taken by press, so the tone seen next came during this
    // half second.
    advance(501ms);
    EXPECT_THAT(channel().take(), ElementsAre("tonef5"));
    EXPECT_THAT(voices(), ElementsAre(mg_switch::on));

    press(":hold");
    expect_held(party);
    press("hu");
    reinvite(party, with_sdp);
    // Hanging up at the reminder, instead of picking up, ends the call with a BYE.
    press("hu");
    party.respond_to("BYE");
    expect_all_idle();
}

TEST_F(busy_line, swaps_with_a_waiting_call_at_each_flash) {
    start_ready();
    auto first = connect_outgoing();
    auto second = waiting_call();
    EXPECT_THAT(channel().take(), Contains("SCRI 300 pending"));

    // One flash does two things: it holds the call to 200 with a re-INVITE and answers the waiting
    // one with 200 OK. The first call is now the pending one.
    EXPECT_THAT(press("hf"), ElementsAre("ss", "callstate 300,,0", "SCRI 200 pending", "LED:ON"));
    expect_held(first);
    second.take_response(200);
    second.ack();
    EXPECT_THAT(voices(), ElementsAre(mg_switch::off, mg_switch::on));

    // From here both calls are established, so a flash takes two re-INVITEs, one to hold and one
    // to resume.
    press("hf");
    expect_held(second);
    expect_resumed(first);
    EXPECT_THAT(voices(), ElementsAre(mg_switch::on, mg_switch::off));

    second.send("BYE");
    EXPECT_EQ(state(), LS_CONNECTED);
    hang_up_and_expect_idle();
}

TEST_F(busy_line, does_not_let_a_vanished_caller_wait_for_ever) {
    start_ready();
    connect_outgoing();
    auto waiting = waiting_call();
    // One second more than three minutes, after which the agent itself turns the waiting caller
    // away with 408.
    advance(181s);
    waiting.take_response(408);
    EXPECT_EQ(state(), LS_CONNECTED);
    hang_up_and_expect_idle();
}

TEST_F(busy_line, picks_the_call_of_the_identity_that_the_flash_names) {
    start_ready("--mul-num --pending-lbc --u2 101 --u3 102");
    auto first = connect_incoming("100");
    auto second = server.call("101");
    auto third = server.call("102");

    // No call came for a fourth identity, so hf4 does nothing; hf3 answers the call to 102
    // although the one to 101 came earlier.
    EXPECT_THAT(press("hf4"), IsEmpty());
    EXPECT_THAT(press("hf3"), IsSupersetOf({"LINE2 INCOMING 200", "LINE1 PENDING 200", "LINE3 USED 200"}));
    expect_held(first);
    third.take_response(200);
    // take_response throws when there is none, which shows that the call to 101 was not answered.
    EXPECT_THROW(second.take_response(), std::runtime_error);
}

TEST_F(busy_line, carries_out_each_dispatch_decision) {
    // Decision 1 answers the caller but goes on talking to 200; 2 refuses the caller; 3 lets the
    // caller wait; 4 answers and ends the call to 200; 5 answers and keeps the call to 200
    // pending.
    const struct {
        int decision;
        texts sent;
        const char* talks_to;
        int pending;
    } cases[] = {
        {1, {"200", "INVITE"}, "200", 1}, {2, {"486"}, "200", 0},           {3, {}, "200", 1},
        {4, {"200", "BYE"}, "300", 0},    {5, {"200", "INVITE"}, "300", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decision);
        start_ready("--dispatch");
        connect_outgoing();
        waiting_call();
        EXPECT_THAT(channel().take(), Contains("PEND-1300"));
        // Clears what the two calls have exchanged so far, so the summary shows only the effect of
        // the decision.
        server.take_all();

        press(strformat("DISPATCH %d", c.decision));
        advance(101ms);
        EXPECT_THAT(server.take_summary(), testing::UnorderedElementsAreArray(c.sent));
        EXPECT_STREQ(line().pst_current_call->pst_dialog->remote_uri->url->username, c.talks_to);
        EXPECT_EQ(line().st_pending_calls.count(), c.pending);
        // There is one media session for the current call and one for each pending call; a refused
        // or ended call must not keep its own.
        EXPECT_EQ(std::ssize(media.sessions()), 1 + c.pending);
    }
}

TEST_F(busy_line, goes_on_with_whoever_stays_in_a_conference) {
    // Each pass names the party that stays; with the empty string nobody leaves, and the hang-up
    // has to end both calls.
    for (const char* stays : {"200", "300", ""}) {
        SCOPED_TRACE(stays);
        start_ready();
        auto first = connect_outgoing();
        auto second = second_call(first);
        EXPECT_THAT(press(":conf"), ElementsAre("CONF(300,200)"));
        // Only the held call needs a re-INVITE to join, as the current one already has its voice.
        accept_reinvite(first);
        EXPECT_THAT(voices(), ElementsAre(mg_switch::conference, mg_switch::conference));

        if (*stays) {
            (stays[0] == '2' ? second : first).send("BYE");
            EXPECT_THAT(channel().take(), Contains(strformat("callstate %s,,0", stays)));
            EXPECT_EQ(state(), LS_CONNECTED);
        }
        server.take_all();
        press("hu");
        // One BYE if a party had already left, otherwise two. The count constructor of texts makes
        // that many copies.
        EXPECT_THAT(server.take_summary(), testing::ContainerEq(texts(*stays ? 1 : 2, "BYE")));
        expect_all_idle();
    }
}

TEST_F(busy_line, stays_with_the_current_call_when_the_held_one_will_not_join) {
    start_ready();
    auto first = connect_outgoing();
    auto second = second_call(first);
    press(":conf");
    first.respond_to("INVITE", 500);
    EXPECT_THAT(channel().take(), ElementsAre("callstate 300,,0", "SCRI 200 pending", "LED:ON"));
    EXPECT_EQ(state(), LS_CONNECTED);
    // The refusal leaves both calls as they were before the key: 200 held and silent, 300 talking.
    EXPECT_THAT(voices(), ElementsAre(mg_switch::off, mg_switch::on));

    press("hu");
    second.respond_to("BYE");
    // The hang-up ended only the call to 300; the call to 200 is still there until its own party
    // says BYE.
    first.send("BYE");
    EXPECT_EQ(first.take_response().status(), 200);
    expect_all_idle();
}

struct transferor : busy_line {
    // Holds the call and dials the target, but the target is not called yet. A hang-up within two
    // seconds transfers blind; after advance(2001ms) a consultation call goes out instead.
    sip_dialog begin_transfer(std::string_view options = {}, std::string_view number = "300") {
        start_ready(options);
        sip_dialog party = connect_outgoing();
        press(":transfer");
        expect_held(party);
        press(number);
        return party;
    }

    std::string refer_to(sip_dialog& party, int status = 202) {
        return party.respond_to("REFER", status).header("Refer-To");
    }

    std::string target(const char* user = "300") { return strformat("sip:%s@%s", user, server.address()); }
};

TEST_F(transferor, transfers_blind_when_the_user_hangs_up_at_once) {
    auto party = begin_transfer();
    EXPECT_THAT(press("hu"), ElementsAre("idle", "SCRI", "LED:OFF"));
    // The challenged REFER must come again with credentials; the Refer-To that is compared is from
    // that second one.
    party.respond_to("REFER", 407, {.headers = {R"(Proxy-Authenticate: Digest realm="r", nonce="n")"}});
    const sip_text refer = party.respond_to("REFER", 202);
    EXPECT_EQ(uri_of(refer.header("Refer-To")), target());
    EXPECT_EQ(parameter_of(refer.header("Proxy-Authorization"), "username"), "user");

    // 100 only says that the transfer is under way, so the call must stay until the final 200.
    notify(party, 100);
    EXPECT_FALSE(server.has_request("BYE"));
    notify(party, 200);
    party.respond_to("BYE");
    expect_all_idle();
    // In a blind transfer the agent does not call the target itself.
    EXPECT_FALSE(server.has_request("INVITE"));
}

TEST_F(transferor, takes_a_report_whose_event_has_an_id) {
    auto party = begin_transfer();
    press("hu");
    const int id = std::stoi(party.respond_to("REFER", 202).header("CSeq"));
    // This event name merely begins with refer, so a comparison of the beginning alone would
    // wrongly end the call.
    notify(party, 200, "referral");
    EXPECT_FALSE(server.has_request("BYE"));
    // The id of the subscription is the CSeq number of the REFER; stoi above reads that number and
    // stops at the method.
    notify(party, 200, strformat("refer;id=%d", id));
    party.respond_to("BYE");
    expect_all_idle();
}

TEST_F(transferor, joins_the_held_call_with_the_consultation) {
    auto party = begin_transfer("", "300#");
    advance(2001ms);
    auto consulted = answered_call();
    press("hu");

    std::string call_id = consulted.call_id;
    // The Replaces header travels inside a URI, so its special characters are escaped: abc@host
    // becomes abc%40host, and a semicolon and an equals sign become %3B and %3D. In the format
    // string below, each %% yields one percent sign.
    call_id.replace(call_id.find('@'), 1, "%40");
    EXPECT_EQ(refer_to(party),
              strformat("<%s?Replaces=%s%%3Bto-tag%%3D%s%%3Bfrom-tag%%3D%s>", target(), call_id,
                        parameter_of(consulted.local, "tag"), consulted.invite.tag("From")));
    notify(party, 200);
    party.respond_to("BYE");
    // The consultation is not ended together with the old call but two seconds later, which leaves
    // the target time to replace it.
    EXPECT_FALSE(server.has_request("BYE"));
    advance(2001ms);
    consulted.respond_to("BYE");
    expect_all_idle();
}

TEST_F(transferor, cancels_a_ringing_consultation_to_transfer_or_to_take_the_call_back) {
    for (const std::string key : {"hu", ":transfer"}) {
        auto party = begin_transfer();
        advance(2001ms);
        auto consulted = server.take_call();
        // With 183 and a session the consultation is still unanswered but can already play an
        // announcement, so both ways out must send CANCEL and not BYE.
        consulted.answer(183, with_sdp);
        press("5"); // a key for an announcement is no target
        press(key);
        consulted.respond_to("CANCEL");
        if (key == "hu")
            EXPECT_EQ(uri_of(refer_to(party)), target());
        else
            expect_resumed(party);
    }
}

TEST_F(transferor, gets_the_call_back_however_the_transfer_fails) {
    const sip_extras challenge{.headers = {R"(WWW-Authenticate: Digest realm="r", nonce="n")"}};
    // The transfer is refused with 403 or 603, reported as failed, accepted but not reported on
    // within three minutes, not answered at all, or challenged again and again.
    const std::function<void(sip_dialog&)> failures[] = {
        [&](sip_dialog& party) { refer_to(party, 403); },
        [&](sip_dialog& party) { refer_to(party, 603); },
        [&](sip_dialog& party) { refer_to(party), notify(party, 486); },
        [&](sip_dialog& party) { refer_to(party), advance(181s); },
        [&](sip_dialog& party) { party.take_request("REFER"), advance(181s); },
        [&](sip_dialog& party) {
            // This ends only once the agent gives up answering the challenges, so an agent that
            // kept trying would hang the test.
            while (server.has_request("REFER"))
                party.respond_to("REFER", 401, challenge);
        },
    };
    for (const auto& fail : failures) {
        SCOPED_TRACE(&fail - failures);
        auto party = begin_transfer();
        press("hu");
        fail(party);
        // The user has already hung up, so the phone rings again; picking up resumes the held
        // call.
        EXPECT_THAT(channel().take(), IsSupersetOf({"rg1", "display TRANSFER FAILED"}));
        press("hd");
        expect_resumed(party);
        hang_up_and_expect_idle();
    }
}

TEST_F(transferor, keeps_a_failed_transfer_pending_while_it_has_another_call) {
    auto party = begin_transfer();
    press("hu");
    refer_to(party);
    // A new call is up when the bad news arrives, so the phone cannot ring for the old one. It is
    // announced as pending instead, and a flash fetches it.
    auto next = connect_outgoing("400");
    notify(party, 486);
    EXPECT_THAT(channel().take(), IsSupersetOf({"callstate 400,,0", "SCRI 200 pending"}));

    press("hf");
    expect_held(next);
    expect_resumed(party);
}

TEST_F(transferor, hangs_up_the_consultation_when_the_held_party_leaves_before_the_answer) {
    auto party = begin_transfer();
    advance(2001ms);
    auto consulted = answered_call();
    press("hu");
    // The held party leaves while its REFER is unanswered, so no transfer will take the
    // consultation over and the agent must end it.
    party.send("BYE");
    advance(2001ms);
    consulted.respond_to("BYE");
    expect_all_idle();
}

TEST_F(transferor, forgets_a_transfer_that_was_given_up) {
    auto party = begin_transfer();
    advance(2001ms);
    server.take_call().answer(486);
    press("hu");

    connect_outgoing("400");
    press("hu");
    // The ACK belongs to the 486 and the BYE to the call to 400. A transfer still remembered would
    // have shown up as a REFER.
    EXPECT_THAT(server.take_summary(), ElementsAre("ACK", "BYE"));
}

TEST_F(transferor, forgets_a_transfer_once_the_held_call_is_back) {
    auto party = begin_transfer();
    advance(2001ms);
    answered_call().send("BYE");
    press("hf");
    expect_resumed(party);

    // The line again has a held and a current call, as in a transfer, but no transfer was asked
    // for this time, so the hang-up must not send a REFER.
    second_call(party);
    press("hu");
    EXPECT_FALSE(server.has_request("REFER"));
}

// Each test starts where the agent has accepted the transferor's REFER and called the target,
// which has not answered yet. The dialogs are optional because they exist only after start_ready.
struct transferee : busy_line {
    transferee() {
        start_ready();
        old_call = connect_incoming();
        old_call->send("REFER", {.headers = {strformat("Refer-To: <sip:300@%s>", server.address())}});
        old_call->take_response(202);
        new_call = server.take_call();
    }

    // The agent tells the transferor the outcome in a NOTIFY within the old call; the body is a
    // status line.
    std::string report() { return old_call->respond_to("NOTIFY").body(); }

    std::optional<sip_dialog> old_call;
    std::optional<sip_dialog> new_call;
};

TEST_F(transferee, moves_to_the_target_and_then_ends_the_old_call) {
    new_call->answer(180);
    new_call->answer(200, with_sdp);
    new_call->take_request("ACK");
    EXPECT_EQ(report(), "SIP/2.0 200 OK\r\n");
    EXPECT_THAT(channel().take(), Contains("callstate 300,,0"));
    EXPECT_THAT(voices(), ElementsAre(mg_switch::off, mg_switch::on));

    // The transferor may end the old call itself; if it has not done so within two seconds, the
    // agent does.
    advance(2001ms);
    old_call->respond_to("BYE");
    EXPECT_EQ(state(), LS_CONNECTED);
    press("hu");
    new_call->respond_to("BYE");
    expect_all_idle();
}

TEST_F(transferee, stays_with_the_old_call_when_the_target_refuses_at_once) {
    new_call->answer(486);
    // The target's 486 is not passed on as it is but reported as 480.
    EXPECT_EQ(report(), "SIP/2.0 480 Remote Busy\r\n");
    // Time passes to show that no delayed BYE ends the old call.
    advance(10s);
    EXPECT_EQ(state(), LS_CONNECTED);
    EXPECT_THAT(voices(), ElementsAre(mg_switch::on));
    hang_up_and_expect_idle();
}

TEST_F(transferee, frees_the_channel_when_the_target_refuses_after_ringing) {
    // This ringing is the only difference from the test before: the line has already moved to the
    // new call, so a refusal now ends the old one too.
    new_call->answer(180);
    new_call->answer(486);
    EXPECT_EQ(report(), "SIP/2.0 480 Remote Busy\r\n");
    old_call->respond_to("BYE");
    EXPECT_THAT(channel().take(), IsSupersetOf({"REPLACE 300", "bz"}));
    expect_all_idle();
}

TEST_F(transferee, cancels_the_new_call_when_the_transferor_hangs_up) {
    new_call->answer(180);
    old_call->send("BYE");
    // The new call has only rung, so it is cancelled; a BYE would need an answered call.
    new_call->respond_to("CANCEL");
    EXPECT_THAT(channel().take(), Contains("bz"));
    hang_up_and_expect_idle();
}

TEST_F(transferee, cancels_the_new_call_when_the_channel_hangs_up) {
    new_call->answer(180);
    press("hu");
    new_call->respond_to("CANCEL");
    old_call->respond_to("BYE");
    expect_all_idle();
}

struct modes : transferor {};

TEST_F(modes, one_transfers_as_soon_as_the_target_is_dialled) {
    auto party = begin_transfer("--mode 1");
    EXPECT_EQ(uri_of(refer_to(party)), target());
    // The line is idle without a hang-up: in this mode dialling the target completes the transfer.
    EXPECT_EQ(state(), LS_IDLE);
}

TEST_F(modes, two_reports_its_start_in_the_ccp_dialect) {
    start("--mode 2 --newui");
    EXPECT_THAT(press("hd"),
                ElementsAre("STATE CCP/1.0\nphone-state: START-IN-PROGRESS\nreason: NOT LOGIN\n\n\n"));
    // With no answer to REGISTER the attempt fails after 32 seconds. It is repeated within the
    // next minute, by which time the server accepts it.
    advance(33s);
    EXPECT_EQ(state(), LS_REGISTRY_FAIL);
    server.respond_always("REGISTER", 200);
    advance(60s);
    EXPECT_EQ(state(), LS_IDLE);
}

TEST_F(modes, two_waits_before_a_second_call_and_lets_the_server_confer) {
    start_ready("--mode 2");
    auto first = connect_outgoing();
    press("hf");
    expect_held(first);
    EXPECT_THAT(press("300"), ElementsAre("ss", "display HANGUP FOR BLNDXFR"));
    // Nothing goes out in the first two seconds, while a hang-up would still make this a blind
    // transfer.
    EXPECT_FALSE(server.has_request("INVITE"));
    advance(2001ms);
    auto second = answered_call();

    press(":conf");
    // The agent does not mix the voices here: it sends the second party to conf_100 on the server,
    // with Replaces naming a call to take over.
    EXPECT_THAT(refer_to(second), StartsWith("<" + target("conf_100") + "?Replaces="));
    EXPECT_EQ(state(), LS_CONNECTED);
}

TEST_F(modes, two_leaves_no_call_ringing_after_a_blind_transfer) {
    start_ready("--mode 2");
    auto first = connect_outgoing();
    press("hf");
    expect_held(first);
    press("300");
    advance(2001ms);
    auto second = server.take_call();
    // A CANCEL may be sent only after a provisional response, so the target has to give at least a
    // 100.
    second.answer(100);
    press("hu");
    EXPECT_EQ(uri_of(refer_to(first)), target());
    second.respond_to("CANCEL");
}

// A caller who still waits to be answered has no dialog that could be transferred.
TEST_F(modes, two_transfers_no_call_that_waits_to_be_answered) {
    start_ready("--mode 2");
    connect_outgoing();
    auto waiting = waiting_call();
    server.take_all();
    press(":transfer");
    EXPECT_EQ(state(), LS_CONNECTED);
    EXPECT_THAT(server.take_summary(), IsEmpty());
    waiting.cancel();
}

TEST_F(modes, three_transfers_to_the_second_call_if_there_is_one) {
    auto party = begin_transfer("--mode 3");
    advance(2001ms);
    answered_call();
    // In this mode the key itself completes the transfer and frees the line, with no hang-up.
    EXPECT_THAT(press(":transfer"), Contains("idle"));
    EXPECT_THAT(refer_to(party), StartsWith("<" + target() + "?Replaces="));
    EXPECT_EQ(state(), LS_IDLE);
}

TEST_F(modes, three_names_the_party_of_the_current_call_whatever_was_dialled_last) {
    start_ready("--mode 3");
    auto first = connect_outgoing();
    auto waiting = waiting_call();
    press("hf");
    expect_held(first);
    waiting.take_response(200);
    press(":transfer");
    // The number dialled last was 200, but the current call is the one that came from 300@peer, so
    // its address must be in Refer-To.
    EXPECT_THAT(refer_to(first), StartsWith("<sip:300@peer?Replaces="));
}

TEST_F(modes, four_hands_the_flash_to_the_server_and_answers_its_next_call_at_once) {
    start_ready("--mode 4");
    auto party = connect_outgoing();
    press("hf");
    // The flash goes to the server as INFO, and the agent holds nothing by itself.
    EXPECT_EQ(party.respond_to("INFO").body(), "event flashhook\r\n");

    party.send("REFER", {.headers = {"Refer-To: <" + target() + ">"}});
    answered_call().respond_to("BYE");
    EXPECT_EQ(state(), LS_IDLE_IN_HELD);
    // The first response is already 200, without ringing, because the line was waiting for this
    // call.
    server.call("100").take_response(200);
    EXPECT_EQ(state(), LS_CONNECTED);
}

TEST_F(modes, five_goes_back_to_a_call_that_will_not_be_held_and_limits_its_calls) {
    start_ready("--mode 5 --newui");
    auto first = connect_outgoing();
    EXPECT_THAT(press("hf"), Contains("DIAL\nreason: hold\n"));
    first.respond_to("INVITE", 488);
    first.take_request("ACK");
    EXPECT_EQ(state(), LS_CONNECTED);
    EXPECT_THAT(voices(), ElementsAre(mg_switch::on));

    second_call(first);
    // With two calls up, neither a flash nor the hold key does anything.
    EXPECT_THAT(press("hf"), IsEmpty());
    EXPECT_THAT(press(":hold"), IsEmpty());
}

TEST_F(modes, all_keep_a_call_whose_hold_or_resumption_is_refused) {
    for (int mode = 0; mode <= 5; ++mode) {
        SCOPED_TRACE(mode);
        start_ready(strformat("--mode %d", mode));
        auto party = connect_outgoing();
        press(":hold");
        party.respond_to("INVITE", 500);
        EXPECT_EQ(state(), LS_CONNECTED);
        EXPECT_THAT(voices(), ElementsAre(mg_switch::on));

        press(":hold");
        expect_held(party);
        press(":hold");
        party.respond_to("INVITE", 500);
        EXPECT_EQ(state(), LS_HOLDING);
        EXPECT_THAT(voices(), ElementsAre(mg_switch::off));
        // The two ACKs are for the two 500 responses; the accepted hold had its ACK taken by
        // expect_held. No BYE is among them, so neither refusal ended the call.
        EXPECT_THAT(server.take_summary(), ElementsAre("ACK", "ACK"));
        party.send("BYE");
        EXPECT_EQ(party.take_response().status(), 200);
        hang_up_and_expect_idle();
    }
}

} // namespace
} // namespace test
