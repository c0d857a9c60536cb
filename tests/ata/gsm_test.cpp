// The GSM module's care, the lines that it says, and short messages through it.

#include "ata_rig.h"

#include "ata/console.h"
#include "ata/gsm.h"
#include "ata/sms.h"
#include "board/syscfg.h"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using board::getsyscfg;
using test::settings;
using test::texts;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr int power_pin = 5;
const std::string sender = "+15550100";

struct gateway : test::ata_rig {
    explicit gateway(const settings& values = {}) : ata_rig(values) { start(); }
    explicit gateway(std::initializer_list<test::setting> values) : gateway(settings(values)) {}

    ata::gsm_module& module() { return *channel().gsm; }
    void module_says(std::string_view bytes) { ata::tty_receive(*channel().serial, bytes); }

    void connect_call() {
        tell("fw5550100");
        ASSERT_TRUE(pass_until([&] { return modem().answer(); }));
        pass(5s);
    }

    void receive_sms(const std::string& text, const std::string& from = sender) {
        ASSERT_TRUE(modem().deliver_sms({from, text}));
        settle();
    }
};

// The commands other than those of the status poll.
texts without_polls(texts commands) {
    std::erase(commands, "AT+CREG?");
    std::erase(commands, "AT+CSQ");
    return commands;
}

// Supervision

TEST(gsm_module, is_set_up_once_and_then_only_polled) {
    test::ata_rig rig({{"CALLER_ANONYMOUS", "1"}, {"GSM_BAND", "PCS_MODE"}});
    rig.power_on();
    rig.pass(2min);
    EXPECT_THAT(rig.noticed(), Not(Contains("module restarted")));
    EXPECT_EQ(rig.told(), (texts{"hu", "HWS"}));
    EXPECT_EQ(getsyscfg("L1_GSM_STATUS"), "LOGIN");
    EXPECT_EQ(getsyscfg("L1_GSM_MODULE"), "SIMCOM_VIRTUAL\r");
    EXPECT_EQ(getsyscfg("L1_GSM_SIM"), "INSERTED");
    EXPECT_EQ(getsyscfg("L1_GSM_SIGNAL"), " 23");

    const texts commands = rig.commands();
    const texts batch = {"AT+CSQ",    "AT+CNMI=2,2,,1", "AT+CMGF=0", "AT+CSQ",     "AT%NFI=0,-12,1",
                         "AT+CLIP=1", "AT+CCFC=0,4",    "AT+CSQ",    "AT+SIDET=0", "AT+CLIR=1"};
    EXPECT_NE(std::search(commands.begin(), commands.end(), batch.begin(), batch.end()), commands.end());
    EXPECT_THAT(commands, testing::IsSupersetOf({"AT+IPR=38400", "AT+CBAND=\"PCS_MODE\"", "AT+CLIR?"}));

    rig.pass(10min);
    const texts later = rig.commands();
    EXPECT_NEAR(later.size(), 120, 1);
    EXPECT_THAT(without_polls(later), IsEmpty());
}

TEST(gsm_module, is_told_its_band_until_it_echoes_the_one_sent_whatever_that_is) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "EGSM_DCS_MODE"}, {"", ""}, {"PCS_MODE", "PCS_MODE"}};
    for (const auto& [setting, band] : cases) {
        test::ata_rig rig;
        if (setting)
            test::configure({{"GSM_BAND", *setting}});
        rig.power_on();
        rig.pass(2min);
        texts band_commands = rig.commands();
        std::erase_if(band_commands,
                      [](const std::string& command) { return !command.starts_with("AT+CBAND"); });
        EXPECT_EQ(band_commands, texts{"AT+CBAND=\"" + band + "\""}) << band;
    }
}

TEST(gsm_module, gets_a_pulse_of_five_seconds_when_it_does_not_answer_at_start) {
    test::ata_rig rig;
    rig.modem().set_silent(true);
    rig.power_on();
    ASSERT_TRUE(rig.pass_until([&] { return rig.hardware.pin_is_high(power_pin); }));
    EXPECT_EQ(rig.clock.elapsed(), 5s);
    ASSERT_TRUE(rig.pass_until([&] { return !rig.hardware.pin_is_high(power_pin); }));
    EXPECT_EQ(rig.clock.elapsed(), 10s);
}

TEST(gsm_module, ends_a_pulse_that_has_begun_after_its_length_whatever_the_module_says) {
    for (const std::string_view line : {"SIMCOM_VIRTUAL\r\n", "OK\r\n", "GTM900\r\nOK\r\n"}) {
        test::ata_rig rig;
        rig.modem().set_silent(true);
        rig.power_on();
        ASSERT_TRUE(rig.pass_until([&] { return rig.hardware.pin_is_high(power_pin); }));
        rig.pass(1s);
        ata::tty_receive(*rig.channel().serial, line);
        rig.settle();
        EXPECT_TRUE(rig.hardware.pin_is_high(power_pin)) << line;
        ASSERT_TRUE(rig.pass_until([&] { return !rig.hardware.pin_is_high(power_pin); }, 1min)) << line;
        EXPECT_EQ(rig.clock.elapsed(), 10s) << line;
        EXPECT_TRUE(rig.pass_until([&] { return rig.modem().configured(); }, 2min)) << line;
    }
}

TEST(gsm_module, is_power_cycled_when_silent_and_returns_to_service) {
    gateway gw;
    gw.modem().set_silent(true);
    ASSERT_TRUE(gw.pass_until([&] { return gw.hardware.pin_is_high(power_pin); }, 16s));
    EXPECT_EQ(getsyscfg("L1_GSM_STATUS"), "LOGOUT");
    EXPECT_THAT(gw.told(), IsEmpty());

    ASSERT_TRUE(gw.pass_until([&] { return gw.modem().configured(); }, 1min));
    EXPECT_EQ(getsyscfg("L1_GSM_STATUS"), "LOGIN");
    EXPECT_THAT(gw.told(), Contains("HWS"));
}

TEST(gsm_module, takes_its_call_along_when_it_falls_silent) {
    gateway gw;
    gw.connect_call();
    EXPECT_EQ(gw.told(), texts{"hd"});
    gw.modem().set_silent(true);
    gw.pass(16s);
    EXPECT_EQ(gw.told(), texts{"hu"});
}

TEST(gsm_module, keeps_no_call_that_the_channel_has_lost) {
    const std::function<void(gateway&)> mishaps[] = {
        [](gateway& gw) { ata::gsm_no_response(*gw.channel().serial), gw.module_says("OK\r\n"); },
        [](gateway& gw) { gw.app.reset(), gw.power_on(); },
    };
    for (const auto& mishap : mishaps) {
        gateway gw;
        gw.connect_call();
        mishap(gw);
        gw.pass(10s);
        EXPECT_EQ(gw.modem().call(), sim::call_state::IDLE);
    }
}

TEST(gsm_module, is_power_cycled_after_a_failed_call_but_not_after_an_answered_one) {
    gateway gw({{"NO_CARRIER_REBOOT", "1"}});
    for (const bool answered : {true, false}) {
        gw.tell("fw5550100");
        ASSERT_TRUE(gw.pass_until([&] { return gw.modem().call() == sim::call_state::DIALLING; }));
        if (answered)
            gw.modem().answer();
        gw.pass(5s);
        gw.modem().hang_up();
        gw.settle();
        EXPECT_EQ(getsyscfg("L1_GSM_STATUS"), answered ? "LOGIN" : "LOGOUT");
        gw.pass(5s);
        EXPECT_EQ(gw.hardware.pin_is_high(power_pin), !answered);
    }
    EXPECT_TRUE(gw.pass_until([&] { return gw.modem().configured(); }, 1min));
}

TEST(gsm_module, piles_up_no_commands_when_it_never_names_a_known_model) {
    gateway gw;
    for (int second = 0; second < 100; ++second) {
        board::setsyscfg("L1_GSM_MODULE", "");
        gw.module_says("AT+CGMM\r\r\nOTHER\r\n\r\nOK\r\n");
        gw.pass(1s);
    }
    EXPECT_LT(datalist_size(gw.module().queue), 5U);
}

TEST(gsm_module, piles_up_no_flood_of_keys_and_messages_without_bound) {
    gateway gw({{"SMS_MODE", "RELAY"}});
    for (int i = 0; i < 300; ++i) {
        gw.tell("DTMF 1");
        gw.tell("MSG 900 0 123\nhello");
    }
    EXPECT_LT(datalist_size(gw.module().queue), 300U);
}

// Lines

TEST(module_line, reports_only_changes_of_the_registration) {
    gateway gw;
    gw.module_says("+CREG: 0,5\r\n+CREG: 2\r\n+creg: 0,2\r\n+CREG: 0,3\r\n");
    EXPECT_EQ(gw.told(), texts{"HWF"});
    EXPECT_EQ(getsyscfg("L1_GSM_STATUS"), "LOGOUT");
    gw.module_says("+CREG: 0,5\r\n");
    EXPECT_EQ(gw.told(), texts{"HWS"});
}

TEST(module_line, takes_a_failure_back_even_when_a_call_was_the_first_sign_of_the_network) {
    gateway gw;
    gw.module_says("+CREG: 0,2\r\nRING\r\nNO CARRIER\r\n");
    gw.told();
    gw.module_says("+CREG: 0,1\r\n+CREG: 0,1\r\n");
    EXPECT_EQ(gw.told(), texts{"HWS"});
    EXPECT_EQ(getsyscfg("L1_GSM_STATUS"), "LOGIN");
}

TEST(module_line, that_is_short_or_endless_does_no_harm) {
    gateway gw({{"SMS_MODE", "RELAY"}, {"SMS_FW_NUM", "900"}});
    gw.module_says("+CLIP\n+CLIR\n+CPAS\n+CSQ,\n+CSMINS\nAT+CBAND\n+CMTI: \"SM\",1\r\n\r\n");
    gw.module_says(std::string(5000, 'x') + "\r\n+CLIR: 1,0\r\n+CSQ: 1");
    gw.module_says("7,0\r\n");
    EXPECT_EQ(getsyscfg("L1_GSM_SIGNAL"), " 17");
    gw.pass(3s);
    EXPECT_THAT(gw.told(), IsEmpty());
    EXPECT_EQ(without_polls(gw.commands()), texts{"AT+CLIR=0"});
}

TEST(module_line, that_refuses_to_dial_ends_the_call) {
    gateway gw;
    for (const std::string refusal : {"ERROR", "+CME ERROR: 30", "NO DIALTONE"}) {
        gw.tell("fw555");
        ASSERT_TRUE(gw.pass_until([&] { return gw.modem().call() == sim::call_state::DIALLING; }));
        gw.module_says("AT+OTHER\r\r\n" + refusal + "\r\n");
        EXPECT_THAT(gw.told(), IsEmpty()) << refusal;
        gw.module_says("ATD555;\r\r\n\r\n" + refusal + "\r\n");
        EXPECT_EQ(gw.told(), texts{"hu"}) << refusal;
        gw.pass(5s);
    }
}

TEST(module_line, ring_is_hung_up_while_incoming_calls_are_disabled) {
    gateway gw({{"L1_DISABLE_IN", "1"}});
    gw.modem().ring(sender);
    gw.pass(5s);
    EXPECT_EQ(gw.noticed(), texts{"hung up"});
    EXPECT_THAT(gw.told(), IsEmpty());
}

// Messages

TEST(sms, passes_both_ways_however_the_modules_output_is_cut) {
    gateway gw({{"SMS_MODE", "RELAY"}, {"SMS_FW_NUM", "900"}});
    std::string longest;
    for (int i = 0; i < 160; ++i)
        longest += "Δ";
    for (const int piece : {1, 2, 7, 100, 0}) {
        gw.modem().cut_output(piece);
        gw.receive_sms(longest);
        EXPECT_EQ(gw.told(), texts{"MSG 900\n+15550100\n" + longest}) << piece;

        gw.modem().fail_sends(1);
        gw.tell("MSG 900 0 123\nสวัสดี 😀");
        gw.pass(8s);
        EXPECT_EQ(gw.noticed(), (texts{"failed sms to 123", "sms to 123: สวัสดี 😀"})) << piece;
        EXPECT_FALSE(gw.module().awaited);
    }
}

TEST(sms, keeps_its_own_length_and_its_own_three_attempts) {
    gateway gw;
    gw.modem().fail_sends(5);
    ata::send_sms_pdu(gw.module(), "1", "short");
    ata::send_sms_pdu(gw.module(), "2", "somewhat longer");
    gw.pass(1min);
    EXPECT_EQ(gw.noticed(), (texts{"failed sms to 1", "failed sms to 2", "failed sms to 1", "failed sms to 2",
                                   "failed sms to 1", "sms to 2: somewhat longer"}));
}

TEST(sms, holds_up_other_commands_for_ten_seconds_at_most) {
    gateway gw;
    gw.modem().fail_sends(1, sim::send_failure::NO_RESULT);
    ata::send_sms_pdu(gw.module(), "1", "a");
    ASSERT_TRUE(gw.pass_until([&] { return !gw.noticed().empty(); }));
    ata::emit_event_to_gsm(gw.channel(), "GSMDial", "123");
    gw.pass(9900ms);
    EXPECT_THAT(gw.noticed(), IsEmpty());
    gw.pass(3s);
    EXPECT_EQ(gw.noticed(), texts{"dialled 123"});
}

TEST(sms, is_not_written_as_a_command_when_its_announcement_is_refused) {
    gateway gw;
    gw.app->gsm_debug = true;
    testing::internal::CaptureStderr();
    ata::gsm_push_command2(gw.module(), "C0FFEE", 1000, {.cmgs_length = 999});
    gw.pass(10s);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("AT+CMGS=999"));
    EXPECT_THAT(log, Not(HasSubstr("C0FFEE")));
    EXPECT_EQ(without_polls(gw.commands()), texts(3, "AT+CMGS=999"));
}

TEST(sms_command, info_is_answered_to_its_sender) {
    gateway gw({{"@version", "1.0"}, {"@eth0_ip", "192.0.2.1"}, {"@eth1_ip", "192.0.2.2"}});
    gw.receive_sms("information, please");
    gw.pass(5s);
    EXPECT_EQ(gw.noticed(), texts{R"(sms to +15550100: 1.0\n LAN=192.0.2.1\n PC=192.0.2.2\n )"});
}

TEST(sms_command, needs_the_exact_password_which_reaches_neither_the_log_nor_the_relay) {
    gateway gw({{"ADMIN_PASSWORD", ""}, {"SMS_MODE", "RELAY"}, {"SMS_FW_NUM", "900"}});
    for (const char* text : {"REBOOT", "REBOOT ", "RESET "})
        gw.receive_sms(text);
    test::configure({{"ADMIN_PASSWORD", "secret"}});
    for (const char* text : {"REBOOTsecret", "REBOOT secret ", "RESET secre", "RESET SECRET"})
        gw.receive_sms(text);
    EXPECT_FALSE(gw.rebooted());
    EXPECT_THAT(gw.told(), IsEmpty());

    gw.app->gsm_debug = true;
    const std::string pdu = sim::encode_deliver({sender, "reboot secret"}, 0, 0).at(0);
    testing::internal::CaptureStderr();
    gw.modem().deliver_pdu(pdu);
    gw.settle();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("+CMT"));
    EXPECT_THAT(log, Not(testing::AnyOf(HasSubstr(pdu), HasSubstr("secret"))));
    EXPECT_TRUE(gw.rebooted());
    EXPECT_EQ(getsyscfg("SMS_MODE"), "RELAY");
}

TEST(sms_command, reset_restores_the_factory_settings_and_reboots) {
    gateway gw({{"ADMIN_PASSWORD", "secret"}, {"SMS_FW_NUM", "900"}});
    gw.receive_sms("RESET secret");
    EXPECT_EQ(getsyscfg("SMS_FW_NUM"), std::nullopt);
    EXPECT_TRUE(gw.rebooted());
}

TEST(sms_dial, takes_only_a_number) {
    const struct {
        const char *variant, *from, *text;
        texts told;
    } cases[] = {
        {"1", "+15550100", "123\n", {"PNUM +15550100", "hd", "9123"}},
        {"2", "+15550100", "*12-3。", {"hd", "9*12-3"}},
        {"3", "0123", "+1 (555) 01", {"hd", "91 555 01*0123"}},
        {"3", "a\nb@c", "1", {"hd", "91*abc"}},
        {"0", "0123", "123", {}},
        {"1", "0123", ":logout 1", {}},
        {"1", "0123", "1\n2", {}},
        {"1", "0123", "+", {}},
    };
    gateway gw({{"SMS_MODE", "DIAL"}, {"SMS_PREFIX", "9"}});
    for (const auto& [variant, from, text, told] : cases) {
        test::configure({{"SMS_DIAL_ENABLE", variant}});
        gw.receive_sms(text, from);
        EXPECT_EQ(gw.told(), told) << text;
        gw.pass(6s);
        EXPECT_EQ(gw.told(), told.empty() ? texts{} : texts{"hu"}) << text;
    }
    EXPECT_EQ(getsyscfg("L1_T_FW_NUM_TO_PSTN"), sender);
}

TEST(sms_dial, leaves_a_call_alone) {
    gateway gw({{"SMS_MODE", "DIAL"}, {"SMS_DIAL_ENABLE", "1"}});
    gw.connect_call();
    gw.receive_sms("123");
    gw.pass(20s);
    EXPECT_EQ(gw.told(), texts{"hd"});
}

} // namespace
