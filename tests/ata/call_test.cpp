// Calls in both directions, with the test as the SIP agent and as the GSM network.

#include "ata_rig.h"

#include "ata/console.h"
#include "ata/fxo_state.h"
#include "board/files.h"
#include "board/format.h"
#include "board/paths.h"
#include "board/syscfg.h"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using test::settings;
using test::texts;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr std::string_view friend_number = "+15550100";
constexpr std::string_view stranger = "+15550199";

// Values of the DSP's detection mode.
constexpr std::uint32_t collecting = 1;
constexpr std::uint32_t normal = 7;

// One channel in service.
struct gateway : test::ata_rig {
    // The controller is already running when the constructor returns. A test that must prepare
    // something before power-on uses ata_rig itself and calls start() later.
    explicit gateway(const settings& values = {}) : ata_rig(values) { start(); }
    explicit gateway(std::initializer_list<test::setting> values) : gateway(settings(values)) {}

    // Asks for both the state and the hook, since a channel is free for the next call only when
    // the two agree.
    bool is_idle() { return channel().is_in(ata::fxo_idle_state) && channel().hook == ata::ON_HOOK; }
    std::uint32_t detection_mode() { return hardware[0].audio.detection_mode(); }

    // Time for the module to take its next few commands.
    void let_module_work() { pass(3s); }

    // Until the controller has done something about the call.
    void gsm_call(std::string_view caller = friend_number) {
        // A failed ASSERT returns from this helper alone and the test goes on, though it is marked
        // as failed.
        ASSERT_TRUE(modem().ring(caller));
        // The result is ignored: if neither happens within the default 30 seconds, the test
        // carries on and its own expectations decide.
        pass_until([&] { return !is_idle() || modem().call() != sim::call_state::RINGING; });
    }

    void answered_gsm_call(std::string_view caller = friend_number) {
        gsm_call(caller);
        ASSERT_TRUE(pass_until([&] { return modem().call() == sim::call_state::ACTIVE; }));
        let_module_work();
        // Drops what was said up to the answer, so that the test sees just what follows. The AT
        // commands are kept.
        told();
        noticed();
    }

    // Until the module has said whether it is free.
    void sip_call(std::string_view ring = "rg0", std::string_view caller = "100") {
        // The caller's number goes ahead of the ring. The ring is "rg0" for a plain call, or "fw"
        // followed by the number to dial.
        tell(board::strformat("ci(%s,Some One)", caller));
        tell(ring);
        pass_until([&] { return !channel().is_in(ata::prepare_outgoing_call_state); });
    }

    // Keys that the SIP side sends as texts, one message for each.
    void send_keys(std::string_view keys) {
        for (const char key : keys)
            tell(board::strformat("DTMF %c", key));
    }

    // Keys reported as if the DSP had detected them, without any audio. The rig's press() in
    // contrast plays real tones from the GSM side. Settling after each key makes the controller
    // handle them one at a time.
    void sound_keys(std::string_view keys) {
        for (const char key : keys) {
            hardware[0].audio.report_key(key);
            settle();
        }
    }

    // Gives the module three seconds first, then asks its state. "nothing" stands for a module
    // that is not dialling, whatever else it does.
    std::string dialled() {
        let_module_work();
        return modem().call() == sim::call_state::DIALLING ? modem().other_party() : "nothing";
    }

    // Also used to bring the SIP side to rest after a GSM call. The texts that the ending causes
    // are thrown away.
    void end_sip_call() {
        tell("idle");
        let_module_work();
        told();
    }
};

// From the GSM network

TEST(gsm_call, is_forwarded_and_answered_only_when_the_sip_side_answers) {
    gateway gw({{"L1_FW_NUM_TO_VOIP", "200"}});
    gw.gsm_call();
    EXPECT_EQ(gw.told(), (texts{"hd", "RPID +15550100", "200"}));
    gw.pass(20s);
    EXPECT_EQ(gw.modem().call(), sim::call_state::RINGING);

    gw.tell("CONNECTED");
    gw.let_module_work();
    EXPECT_EQ(gw.noticed(), texts{"answered"});
    // Longer than the 60 seconds after which a caller who keys nothing is hung up, so that limit
    // must no longer apply once the call is connected.
    gw.pass(2min);
    gw.told();
    gw.press("5#");
    EXPECT_EQ(gw.told(), (texts{"5", "#"}));
    // With this setting a key is not passed on as text. The check comes below, where "hu" is the
    // one text that follows the press of 6.
    test::configure({{"H323_INBAND_DTMF", "1"}});
    gw.press("6");

    gw.modem().hang_up();
    gw.settle();
    EXPECT_EQ(gw.told(), texts{"hu"});
    EXPECT_TRUE(gw.is_idle());
}

TEST(gsm_call, keeps_its_keys_in_order_while_the_agent_is_busy) {
    gateway gw({{"L1_FW_NUM_TO_VOIP", "200"}});
    gw.gsm_call();
    gw.tell("CONNECTED");
    gw.let_module_work();
    gw.told();

    const std::string keys = "0123456789*#9876";
    gw.stop_reading();
    gw.press(keys); // in three seconds
    gw.pass(1s);
    // An agent that does not read for a while must not be taken for one that is gone: the line
    // stays logged in while the unsent keys wait.
    EXPECT_EQ(board::getsyscfg("STATUS_LINE0"), "LOGIN");
    gw.resume_reading();
    gw.settle();
    texts expected;
    // One text for each key, in the order pressed. The constructor with a count makes a string of
    // one character.
    for (const char key : keys)
        expected.emplace_back(1, key);
    EXPECT_EQ(gw.told(), expected);
    EXPECT_TRUE(gw.channel().login);
    EXPECT_EQ(gw.modem().call(), sim::call_state::ACTIVE);
}

TEST(gsm_call, is_given_up_when_the_caller_stops_ringing) {
    // With the caller's number disabled no RPID text is sent. Compare the previous tests, where it
    // comes between "hd" and the number.
    gateway gw({{"L1_FW_NUM_TO_VOIP", "200"}, {"SIP_CID_FW_MODE", "DISABLE"}});
    gw.gsm_call();
    gw.modem().hang_up();
    gw.let_module_work();
    EXPECT_EQ(gw.told(), (texts{"hd", "200", "hu"}));
    EXPECT_TRUE(gw.is_idle());
}

TEST(gsm_call, is_answered_so_that_the_caller_can_key_a_number) {
    // wait is the time between the last key and the sending of the number. "912" completes the
    // pattern 9xx and goes at once: -9 strips the 9 and +00 puts zeros in front, which gives
    // "0012". "12#" is ended by its # and keeps it. A lone "0" fits no rule and goes after five
    // seconds.
    const struct {
        std::string plan, keys, sent;
        std::chrono::seconds wait;
    } cases[] = {
        {"9xx:-9+00", "912", "0012", 0s}, {"", "12#", "12#", 0s}, {"", "0", "0", 5s},
        {"8001|", "8001", "8001", 5s},    {"", "*12", "*12", 0s},
    };
    gateway gw;
    // One gateway takes all the calls, so a case also fails when the call before it has left
    // something behind. The digit map is changed between them, which shows that it is read while
    // the controller runs.
    for (const auto& [plan, keys, sent, wait] : cases) {
        SCOPED_TRACE(keys);
        test::configure({{"L1_V_DIGIT_MAP", plan}});
        gw.answered_gsm_call();
        gw.tell("dl");
        gw.press(keys);
        if (wait > 0s) {
            // One millisecond short of the wait nothing may have been sent, and the next one must
            // bring the number. This pins the timer exactly. The RPID text is held back until then
            // as well.
            gw.pass(wait - 1ms);
            EXPECT_THAT(gw.told(), IsEmpty());
            gw.pass(1ms);
        }
        EXPECT_EQ(gw.told(), (texts{"RPID +15550100", sent}));
        gw.tell("wt");
        gw.tell("bz");
        gw.let_module_work();
        EXPECT_THAT(gw.noticed(), testing::UnorderedElementsAre("tone dial", "tone off", "tone ringback",
                                                                "tone off", "hung up"));
        EXPECT_EQ(gw.told(), texts{"hu"});
    }
}

TEST(gsm_call, follows_the_digit_map_file_when_told_to) {
    // Not a gateway, because the map file has to exist before the controller starts. The rule in
    // the setting would put a 9 in front of a number beginning with 0, so "01234" arriving
    // unchanged shows that the setting was not used.
    test::ata_rig rig({{"USE_LOADED_DIGIT_MAP", "1"}, {"L1_V_DIGIT_MAP", "0:+9"}});
    board::write_file("/tmp/digit_map", "12,2\n");
    rig.start();
    rig.modem().ring(friend_number);
    rig.pass(6s);
    rig.press("01234");
    EXPECT_EQ(rig.told(), (texts{"hd", "RPID +15550100", "01234"}));
}

TEST(gsm_call, leaves_the_keys_to_the_dsp_when_the_sample_device_cannot_be_opened) {
    gateway gw;
    // Asserted, since a wrong path would leave the device in place and the rest would then prove
    // nothing.
    ASSERT_EQ(::unlink(board::path("/dev/vpdsp0").c_str()), 0);
    gw.answered_gsm_call();
    EXPECT_EQ(gw.detection_mode(), normal);
    gw.tell("dl");
    gw.press("12#");
    EXPECT_EQ(gw.told(), (texts{"RPID +15550100", "12#"}));
}

TEST(gsm_call, is_hung_up_when_nothing_is_keyed) {
    // How long a caller may key nothing: a minute for a number, 15 seconds for a PIN.
    const std::pair<settings, std::chrono::seconds> cases[] = {
        {{}, 60s},
        {{{"L1_FW2VOIP_AUTH_MODE", "PASSWD"}, {"L1_FW_TO_VOIP_PASSWD", "42"}}, 15s},
    };
    for (const auto& [values, patience] : cases) {
        gateway gw(values);
        gw.gsm_call();
        // Up to the last millisecond before the limit the call must live. Three seconds later it
        // must be over, which leaves the module time to hang up.
        gw.pass(patience - 1ms);
        EXPECT_FALSE(gw.is_idle());
        gw.let_module_work();
        EXPECT_TRUE(gw.is_idle());
        EXPECT_EQ(gw.noticed(), (texts{"answered", "hung up"}));
    }
}

TEST(gsm_call, is_told_that_the_line_is_not_logged_in) {
    gateway gw({{"L1_FW_NUM_TO_VOIP", "200"}});
    // Takes the line out of service, undoing the login that start() made.
    gw.tell("RSIP");
    gw.gsm_call();
    gw.pass(31s);
    EXPECT_EQ(gw.noticed(), (texts{"answered", "prompt login_fail"}));
    gw.pass(4s);
    EXPECT_EQ(gw.noticed(), texts{"hung up"});
    // The SIP side must not hear of a call that it cannot take.
    EXPECT_THAT(gw.told(), Not(Contains("hd")));
}

TEST(gsm_call, hears_the_boards_address_for_a_star_code) {
    // Short values keep the spoken sequence short. "7.22" is read out as 7, dot, 2, 2, and the
    // repeated digit is announced twice. In "3x4" the reading ends at the x, so 3 is the last
    // prompt heard.
    gateway gw({{"@eth0_ip", "10.0.0.1"}, {"@ppp0_ip", "7.22"}, {"@eth1_ip", "3x4"}});
    gw.answered_gsm_call();
    gw.press("*01");
    gw.pass(10s);
    EXPECT_EQ(gw.noticed(),
              (texts{"prompt digit/7", "prompt digit/dot", "prompt digit/2", "prompt digit/2"}));
    // The star code is meant for the board and must not reach the SIP side as a dialled number.
    EXPECT_THAT(gw.told(), Not(Contains("*01")));
    gw.end_sip_call();

    gw.answered_gsm_call();
    gw.press("*02");
    gw.pass(10s);
    EXPECT_EQ(gw.noticed(), texts{"prompt digit/3"});
}

TEST(gsm_call, takes_no_music_on_hold_into_the_next_call) {
    gateway gw;
    gw.answered_gsm_call();
    gw.press("1#");
    gw.tell("CONNECTED");
    gw.tell("music");
    gw.pass(20s);
    EXPECT_THAT(gw.noticed(), Contains("prompt music"));
    // Checked first, so that the later expectation shows the player being stopped and not merely
    // that it never ran.
    EXPECT_TRUE(gw.channel().player.playing);
    gw.tell("bz");
    EXPECT_FALSE(gw.channel().player.playing);
}

// A forwarded call that the SIP side refuses

struct refused_forward : gateway {
    // Plays the refusal up to the point where the tests differ. The display text has to come
    // before "bz", because it decides which prompt the caller hears. No time passes after the
    // refusal, so a test sees the controller's reaction from its beginning.
    explicit refused_forward(const std::string& policy, std::string_view display = "display LINE BUSY")
        : gateway({{"L1_FW_NUM_TO_VOIP", "200"}, {"PSTN_FW_FAIL", policy}}) {
        gsm_call();
        told();
        tell(display);
        tell("bz");
        tell("idle");
    }
};

TEST(failed_forward, is_rejected) {
    refused_forward gw("0");
    gw.let_module_work();
    // No "answered" among the events: under policy 0 the caller is turned away while the phone
    // still rings.
    EXPECT_EQ(gw.noticed(), texts{"hung up"});
    EXPECT_TRUE(gw.is_idle());
}

TEST(failed_forward, is_announced_and_ended_even_when_a_sip_call_comes_meanwhile) {
    for (const auto& [display, prompt] : {std::pair{"display LINE BUSY", "prompt busy"},
                                          std::pair{"display VACANT NUMBER", "prompt not_found"}}) {
        refused_forward gw("1", display);
        gw.tell("fw555");
        // One "hu" ends the refused call and the other refuses the call to 555, which finds the
        // line taken by the announcement.
        EXPECT_EQ(gw.told(), (texts{"hu", "hu"}));
        gw.pass(8s);
        EXPECT_THAT(gw.noticed(), testing::UnorderedElementsAre("answered", prompt, "hung up"));
        EXPECT_TRUE(gw.is_idle());
        // If 555 stayed here, it would be used for a later call that brings no number of its own.
        EXPECT_THAT(gw.channel().fw_number, IsEmpty());
    }
}

TEST(failed_forward, takes_a_late_ring_during_its_announcement_for_no_new_call) {
    refused_forward gw("1");
    gw.told();
    // Put straight into the controller's side of the serial line, since the simulated module has
    // already moved on and would not ring here. A +CPAS value of 3 means ringing, so both lines
    // suggest a new call. Taking them for one would show as a text to the agent.
    ata::tty_receive(*gw.channel().serial, "RING\r\n+CPAS: 3\r\n");
    EXPECT_THAT(gw.told(), IsEmpty());
    gw.pass(8s);
    EXPECT_THAT(gw.noticed(), Contains("hung up"));
    EXPECT_TRUE(gw.is_idle());
}

TEST(failed_forward, gets_a_second_dial_tone) {
    refused_forward gw("2");
    gw.let_module_work();
    gw.press("31#");
    // "hu" closes the refused call, and "hd" with the keyed number opens another while the caller
    // stays connected. The matcher allows further texts and ignores the order.
    EXPECT_THAT(gw.told(), testing::IsSupersetOf({"hu", "hd", "31#"}));
    EXPECT_EQ(gw.modem().call(), sim::call_state::ACTIVE);
}

// Admission

enum outcome { PASSES, ASKED_FOR_PIN, REFUSED };

// Shared by both directions. listed is what a caller on the trust list meets, unlisted what others
// meet. With an empty PIN the password modes ask for nothing and let everyone pass. Mode names are
// compared with their case, so "trustlist" does not restrict anybody.
constexpr struct {
    const char* mode;
    const char* pin;
    outcome listed, unlisted;
} admission_table[] = {
    {"PASSWD", "42", ASKED_FOR_PIN, ASKED_FOR_PIN}, {"PASSWD", "", PASSES, PASSES},
    {"TRUSTLIST", "42", PASSES, REFUSED},           {"PASSWD_TRUSTLIST", "42", PASSES, ASKED_FOR_PIN},
    {"PASSWD_TRUSTLIST", "", PASSES, PASSES},       {"trustlist", "42", PASSES, PASSES},
};

TEST(admission, of_gsm_callers) {
    // Each direction has its own list. The friend stands in the tenth place of the one that counts
    // here, which shows that the search goes that far. The stranger stands in the list for SIP
    // callers, which must not help a GSM caller.
    gateway gw({{"L1_FW_NUM_TO_VOIP", "200"},
                {"L1_PSTN_TRUST_NUM_10", std::string(friend_number)},
                {"L1_VOIP_TRUST_NUM_1", std::string(stranger)}});
    const auto outcome_for = [&](std::string_view caller) {
        gw.gsm_call(caller);
        gw.let_module_work();
        const bool forwarded = testing::Value(gw.told(), Contains("200"));
        const bool rejected = gw.modem().call() == sim::call_state::IDLE;
        // Ends the call from both sides, so that the next caller finds the channel idle whatever
        // the outcome was.
        gw.modem().hang_up();
        gw.end_sip_call();
        // Forwarding shows as "200" among the texts and refusal as an idle module. A call that is
        // up without being forwarded is waiting for its PIN.
        return forwarded ? PASSES : rejected ? REFUSED : ASKED_FOR_PIN;
    };
    for (const auto& [mode, pin, listed, unlisted] : admission_table) {
        SCOPED_TRACE(board::strformat("%s with PIN '%s'", mode, pin));
        test::configure({{"L1_FW2VOIP_AUTH_MODE", mode}, {"L1_FW_TO_VOIP_PASSWD", pin}});
        EXPECT_EQ(outcome_for(friend_number), listed);
        // Those who must not match: a number from the other list, the friend's number without its
        // last digit, and a caller who shows no number.
        for (const std::string_view caller : {stranger, friend_number.substr(0, 8), std::string_view()})
            EXPECT_EQ(outcome_for(caller), unlisted) << caller;
    }
}

TEST(admission, of_sip_callers) {
    gateway gw(
        {{"L1_FW_NUM_TO_PSTN", "555"}, {"L1_VOIP_TRUST_NUM_10", "100"}, {"L1_PSTN_TRUST_NUM_1", "101"}});
    const auto outcome_for = [&](std::string_view caller) {
        gw.sip_call("rg0", caller);
        // Has to come first, because dialled() lets three seconds pass, in which a refusal can
        // arrive. A caller who is asked for a PIN has been sent "hd", so the texts are then not
        // "hu" alone.
        const bool dialled = gw.dialled() == "555";
        const bool refused = gw.told() == texts{"hu"};
        gw.end_sip_call();
        return dialled ? PASSES : refused ? REFUSED : ASKED_FOR_PIN;
    };
    for (const auto& [mode, pin, listed, unlisted] : admission_table) {
        SCOPED_TRACE(board::strformat("%s with PIN '%s'", mode, pin));
        test::configure({{"L1_FW2PSTN_AUTH_MODE", mode}, {"L1_FW_TO_PSTN_PASSWD", pin}});
        EXPECT_EQ(outcome_for("100"), listed);
        // "101" is on the list for GSM callers and "1000" merely begins with the trusted "100", so
        // neither may count as listed.
        for (const std::string_view caller : {"101", "1000", ""})
            EXPECT_EQ(outcome_for(caller), unlisted) << caller;
    }
    // The mode left over from the table's last row lets everyone pass, so the refusal can come
    // from this setting alone.
    test::configure({{"L1_DISABLE_OUT", "1"}});
    EXPECT_EQ(outcome_for("100"), REFUSED);
}

// The star inside the PIN checks that it is taken as a key like the digits and does not begin a
// star code.
const settings gsm_pin = {{"L1_FW2VOIP_AUTH_MODE", "PASSWD"}, {"L1_FW_TO_VOIP_PASSWD", "4*7"}};
const settings sip_pin = {{"L1_FW2PSTN_AUTH_MODE", "PASSWD"}, {"L1_FW_TO_PSTN_PASSWD", "4*7"}};

TEST(gsm_pin, opens_the_way_to_dialling) {
    gateway gw(gsm_pin);
    gw.answered_gsm_call();
    gw.tell("dl");
    gw.pass(4s);
    gw.press("4*7#");
    gw.pass(1s);
    EXPECT_EQ(gw.noticed(), (texts{"prompt passwd", "prompt enter"}));
    gw.press("12#");
    // The number arrives without any trace of the PIN keyed before it.
    EXPECT_EQ(gw.told(), (texts{"RPID +15550100", "12#"}));
}

TEST(gsm_pin, leads_to_a_forwarded_call_that_lasts) {
    gateway gw(gsm_pin);
    test::configure({{"L1_FW_NUM_TO_VOIP", "200"}});
    gw.answered_gsm_call();
    gw.press("4*7#");
    EXPECT_EQ(gw.told(), (texts{"hd", "RPID +15550100", "200"}));
    // Outlasts the 15 seconds allowed for a PIN, and the two minutes below outlast the minute
    // allowed for a number. Neither limit may end a call that got past the PIN.
    gw.pass(20s);
    gw.tell("CONNECTED");
    gw.pass(2min);
    EXPECT_EQ(gw.modem().call(), sim::call_state::ACTIVE);
    EXPECT_EQ(gw.detection_mode(), normal);
}

TEST(gsm_pin, has_no_second_attempt) {
    gateway gw(gsm_pin);
    gw.answered_gsm_call();
    // The first # closes the attempt as "4*", which is wrong. The "7#" after it must neither
    // complete the PIN nor count as a new try.
    gw.press("4*#7#");
    gw.pass(5s);
    EXPECT_THAT(gw.noticed(), testing::UnorderedElementsAre("prompt wrong_pw", "hung up"));
    EXPECT_EQ(gw.told(), texts{"hu"});
}

TEST(sip_pin, counts_a_key_once_when_it_comes_both_as_text_and_as_sound) {
    gateway gw(sip_pin);
    gw.sip_call("fw555");
    gw.pass(1s);
    EXPECT_EQ(gw.told(), texts{"hd"});
    EXPECT_EQ(gw.noticed(), texts{"tone pin"});
    EXPECT_EQ(gw.detection_mode(), collecting);
    // Counted twice, the keys would give "44**77" and fail. The A does not belong to the PIN and
    // must be passed over. The # comes as text alone, because it closes the entry.
    for (const std::string_view key : {"4", "A", "*", "7", "#"}) {
        gw.send_keys(key);
        gw.sound_keys(key == "#" ? "" : key);
    }
    EXPECT_EQ(gw.dialled(), "555");
}

TEST(sip_pin, leaves_nothing_behind_for_the_next_caller) {
    // Four ways to leave the PIN entry: a wrong PIN, silence until the limit, a caller who goes
    // away after one key, and a busy signal from the agent.
    const std::function<void(gateway&)> endings[] = {
        [](gateway& gw) { gw.send_keys("4*8#"); },
        [](gateway& gw) { gw.pass(15s); },
        [](gateway& gw) { gw.send_keys("4"), gw.tell("idle"); },
        [](gateway& gw) { gw.tell("bz"); },
    };
    for (const auto& end_call : endings) {
        gateway gw(sip_pin);
        gw.sip_call("fw900555");
        gw.pass(1s);
        end_call(gw);
        EXPECT_EQ(gw.told(), (texts{"hd", "hu"}));
        EXPECT_EQ(gw.detection_mode(), normal);

        // The next caller needs no PIN and keys 12. A remembered 900555, or a 4 left from the
        // entry, would change what is dialled.
        test::configure({{"L1_FW_TO_PSTN_PASSWD", ""}});
        gw.sip_call();
        gw.sound_keys("12#");
        EXPECT_EQ(gw.dialled(), "12");
    }
}

TEST(pin, stays_out_of_the_log) {
    gateway gw(gsm_pin);
    test::configure(sip_pin);
    testing::internal::CaptureStderr();
    gw.answered_gsm_call();
    gw.press("47");
    gw.end_sip_call();
    gw.sip_call();
    ASSERT_TRUE(gw.pass_until([&] { return gw.detection_mode() == collecting; }));
    gw.sound_keys("47");
    gw.send_keys("47");
    // Shows that the keys did arrive by both ways, first as sound and then as text. Without this a
    // log free of them would prove little.
    EXPECT_EQ(gw.channel().scratch, "4747");
    const std::string log = testing::internal::GetCapturedStderr();
    // Makes sure that the capture holds the controller's log at all, before the next line looks
    // for what must be absent.
    EXPECT_THAT(log, HasSubstr("channel 0: rg0"));
    // Covers three wordings after which a key could appear in the log, each followed by one of the
    // PIN's digits.
    EXPECT_THAT(log, Not(testing::ContainsRegex("(ey=|detected: |DTMF )[47]")));
}

// From the SIP side

TEST(sip_call, is_answered_when_the_gsm_party_answers) {
    // The rule strips the leading 00 and puts a + in front: 0015550100 becomes +15550100.
    gateway gw({{"L1_P_DIGIT_MAP", "00:-00++"}});
    gw.sip_call("fw0015550100");
    EXPECT_EQ(gw.dialled(), friend_number);
    gw.pass(30s);
    // The SIP side stays unanswered for as long as the GSM phone rings. "hd" comes after the party
    // has answered.
    EXPECT_THAT(gw.told(), IsEmpty());
    gw.modem().answer();
    gw.let_module_work();
    EXPECT_EQ(gw.told(), texts{"hd"});

    gw.commands();
    // Of these four characters 5 and A are keys. The semicolon, the quote and the message without
    // a key must produce no command, hence VTS exactly twice.
    gw.send_keys("5;\"A");
    gw.tell("DTMF");
    gw.pass(10s);
    EXPECT_THAT(gw.commands(), Contains(HasSubstr("VTS")).Times(2));
    gw.tell("idle");
    gw.let_module_work();
    EXPECT_EQ(gw.noticed(), (texts{"dialled +15550100", "key 5", "key A", "hung up"}));
    EXPECT_TRUE(gw.is_idle());
}

TEST(sip_call, is_answered_at_once_without_early_media_and_ends_when_the_number_is_busy) {
    gateway gw({{"ENDPOINT_TYPE", "SIP"}});
    gw.sip_call("fw555");
    // With this endpoint type "hd" goes out before the GSM side has answered, unlike in the test
    // above.
    EXPECT_EQ(gw.told(), texts{"hd"});
    EXPECT_EQ(gw.dialled(), "555");
    gw.modem().hang_up(sim::call_end::BUSY);
    gw.settle();
    EXPECT_EQ(gw.told(), texts{"hu"});
}

TEST(sip_call, dials_each_known_number_in_its_turn) {
    gateway gw({{"L1_T_FW_NUM_TO_PSTN", "333"}, {"L1_FW_NUM_TO_PSTN", "444"}, {"L1_P_DIGIT_MAP", "1:+9"}});
    // The number from PDIAL comes first, even before the one in the ring, and the digit map makes
    // it 9111. It serves one call, as does 333 from the L1_T_ setting. After that 444 is dialled
    // each time.
    gw.tell("PDIAL  111");
    for (const auto& [ring, number] :
         {std::pair{"fw222", "9111"}, {"fw222", "222"}, {"rg0", "333"}, {"rg0", "444"}, {"rg0", "444"}}) {
        gw.sip_call(ring);
        EXPECT_EQ(gw.dialled(), number);
        gw.end_sip_call();
    }
}

TEST(sip_call, lets_the_caller_key_the_number) {
    // On this side the map decides when a number is complete, but its prefix is not added to keyed
    // digits: 912 is dialled as 912. A closing # is dropped, whereas a number sent to the SIP side
    // keeps it.
    gateway gw({{"L1_P_DIGIT_MAP", "9xx:+0"}});
    for (const auto& [keys, wait, number] :
         {std::tuple{"912", 0s, "912"}, {"*5#", 0s, "*5"}, {"77", 5s, "77"}}) {
        gw.sip_call();
        EXPECT_THAT(gw.noticed(), Contains("tone number"));
        EXPECT_EQ(gw.detection_mode(), collecting);
        gw.sound_keys(keys);
        gw.pass(wait);
        EXPECT_EQ(gw.detection_mode(), normal);
        EXPECT_EQ(gw.dialled(), number);
        gw.end_sip_call();
    }

    gw.sip_call();
    // sip_call() returns as soon as the module has been found free, so the limit of 30 seconds can
    // be checked to the millisecond.
    gw.pass(30s - 1ms);
    EXPECT_THAT(gw.told(), IsEmpty());
    gw.pass(1ms);
    EXPECT_EQ(gw.told(), texts{"hu"});
    EXPECT_EQ(gw.detection_mode(), normal);
}

TEST(sip_call, cannot_change_an_at_command) {
    gateway gw({{"ENDPOINT_TYPE", "SIP"}, {"L1_P_DIGIT_MAP", "900:x"}});
    // A semicolon, a carriage return or a quote could end the number inside ATD and begin
    // something else. The last entry is all digits, and becomes unfit through the map "900:x"
    // alone.
    for (const std::string_view ring : {"fw1;+CFUN=0", "fw1\rATD2", "fw1\"", "fwalice", "fw900555"}) {
        gw.sip_call(ring);
        EXPECT_EQ(gw.dialled(), "nothing") << ring;
        EXPECT_EQ(gw.told(), texts{"hu"}) << ring;
    }
    gw.sip_call();
    // The same must hold for a number that is keyed and not given in the ring.
    gw.send_keys("1\"#");
    EXPECT_EQ(gw.dialled(), "nothing");
    EXPECT_EQ(gw.told(), (texts{"hd", "hu"}));
    // The commands have not been taken since the start, so this covers all six calls.
    EXPECT_THAT(gw.commands(), Not(Contains(HasSubstr("ATD"))));
}

TEST(sip_call, is_refused_when_the_module_cannot_take_it) {
    // A module without a network, with 15 seconds for the controller to learn of it; one that
    // answers no command; and one that has begun to ring without the controller having been run
    // since.
    const std::function<void(gateway&)> troubles[] = {
        [](gateway& gw) { gw.modem().set_network(false), gw.pass(15s); },
        [](gateway& gw) { gw.modem().set_silent(true); },
        [](gateway& gw) { gw.modem().ring(stranger); },
    };
    for (const auto& trouble : troubles) {
        gateway gw;
        trouble(gw);
        gw.told();
        gw.sip_call("fw555");
        EXPECT_EQ(gw.told(), texts{"hu"});
        EXPECT_THAT(gw.channel().fw_number, IsEmpty());
    }
}

TEST(sip_call, ends_when_a_gsm_call_has_taken_the_module_during_the_keying) {
    gateway gw;
    gw.sip_call();
    // The ring reaches the module while the SIP caller is still choosing a number. The keys that
    // follow must not be dialled, and the caller gets "hu".
    gw.modem().ring(stranger);
    gw.pass(5s);
    gw.sound_keys("1#");
    EXPECT_EQ(gw.told(), texts{"hu"});
}

} // namespace
