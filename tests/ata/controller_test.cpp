// The controller as a whole: its start, its links, its FIFO, its LEDs, its modules' power and its reboot.

#include "ata/fxo_state.h"
#include "ata/gsm.h"
#include "ata_rig.h"
#include "board/paths.h"
#include "board/syscfg.h"
#include "tests/support/scratch_board.h"

#include <gmock/gmock.h>

namespace ata {
namespace {

using namespace std::chrono_literals;
using board::getsyscfg;
using test::ata_rig;
using test::texts;
using testing::Contains;

void remove_device(std::string_view name) {
    ASSERT_EQ(::unlink(board::path(name).c_str()), 0);
}

// Start-up

TEST(start_up, makes_four_channels_by_default_and_never_more_than_eight) {
    for (const auto& [ports, count] : {std::pair{"", 4}, {"0x2", 2}, {"9999", 8}}) {
        ata_rig rig({}, 10);
        *ports ? board::setsyscfg("TELPORT", ports) : board::unsetsyscfg("TELPORT");
        rig.power_on();
        for (int id = 0; id < 10; ++id)
            EXPECT_EQ(rig.told(id), id < count ? texts{"hu"} : texts{}) << ports << " " << id;
    }
}

TEST(start_up, fails_without_the_gpio_device) {
    ata_rig rig;
    remove_device("/dev/gpio");
    EXPECT_EQ(controller_create(), nullptr);
}

TEST(start_up, goes_on_without_the_channels_and_the_fifo_that_it_cannot_open) {
    ata_rig rig({{"SMS_MODE", "RELAY"}}, 3);
    for (const std::string_view name : {"/dev/vpdspctl0", "/dev/ttyS2", "/etc/ipin"})
        remove_device(name);
    rig.start();
    EXPECT_EQ(get_channel_by_id(rig.app->channels, 0), nullptr);

    for (const std::string_view text : {"rg0", "fw1", "DTMF 1", "MSG a 0 555\nhello", "RSIP"})
        rig.tell(text, 1);
    rig.hardware[1].audio.press_keys("1");
    for (const std::string_view line : {"AT1+CSQ", "AT2+CSQ", "UNPLUG"})
        process_ipin_info(*rig.app, line);
    rig.pass(1s);
    EXPECT_EQ(rig.told(1), texts{});

    rig.tell("fw555", 2);
    rig.pass(4s);
    EXPECT_THAT(rig.noticed(2), Contains("dialled 555"));
}

TEST(start_up, does_not_spin_on_plain_files_in_the_place_of_devices) {
    ata_rig rig;
    for (const std::string_view name : {"/dev/vpdspctl0", "/dev/ttyS1", "/etc/ipin"}) {
        remove_device(name);
        test::write_board_file(name, "");
    }
    rig.power_on();
    rig.pass(1min);
    EXPECT_FALSE(board::app_turn());
}

// The link

TEST(link, takes_each_line_of_a_datagram_but_no_part_of_an_overlong_one) {
    ata_rig rig;
    rig.start();
    rig.tell(" ci(100,A)\r\nunknown\nPDIAL 123");
    EXPECT_EQ(rig.channel().ci_number, "100");
    EXPECT_EQ(rig.channel().pdial_number, "123");

    for (std::size_t length = 240; length < 260; ++length)
        rig.tell("ci(100," + std::string(length, 'a') + "fw900555)\nPDIAL");
    EXPECT_TRUE(rig.channel().is_in(fxo_idle_state));
    EXPECT_EQ(rig.channel().pdial_number, std::nullopt);
}

TEST(link, relays_a_message_only_in_relay_mode) {
    ata_rig rig;
    rig.start();
    rig.tell("MSG alice 0 555\ndropped");
    test::configure({{"SMS_MODE", "RELAY"}});
    for (const std::string_view text :
         {"MSG alice 0 556\r\ntwo\nlines", "MSG#2 alice 7 557\nhello", "MSG alice 0 558", "MSG"})
        rig.tell(text);
    rig.pass(20s);
    EXPECT_EQ(rig.noticed(), (texts{"sms to 556: two\\nlines", "sms to 557: hello"}));
}

TEST(link, keeps_the_lines_status_in_the_store) {
    ata_rig rig({}, 2);
    const auto status = [] {
        return texts{getsyscfg("STATUS_LINE1").value(), getsyscfg("WD_TIMER").value()};
    };
    rig.start();
    rig.tell("FAIL", 1);
    EXPECT_EQ(status(), (texts{"LOGIN", "1000"}));

    rig.tell("fw555", 1);
    rig.pass(4s);
    rig.tell("RSIP2", 1);
    rig.pass(15s);
    EXPECT_EQ(status(), (texts{"LOGOUT", "100"}));
    EXPECT_EQ(rig.told(1), (texts{"hu", "HWS"}));

    rig.tell("SVRD2", 1);
    rig.steer("NETDOWN");
    EXPECT_EQ(status(), (texts{"DOWN", "100"}));
    EXPECT_FALSE(has_login_line(rig.app->channels));

    rig.tell("SVRD", 1);
    rig.drop_link(1);
    EXPECT_EQ(unix_write(rig.channel(1), "hd"), -1);
    EXPECT_EQ(status(), (texts{"LOGOUT", "100"}));
}

TEST(link, holds_texts_back_for_a_busy_agent_up_to_a_bound_and_logs_out_only_when_it_has_gone) {
    ata_rig rig;
    rig.start();
    rig.stop_reading();
    constexpr int sent = 200;
    for (int i = 0; i < sent; ++i)
        unix_write(rig.channel(), std::to_string(i));
    rig.pass(2s);
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), "LOGIN");
    rig.resume_reading();
    rig.settle();
    const texts received = rig.told();
    EXPECT_GT(received.size(), 64U);
    ASSERT_LT(received.size(), std::size_t{sent});
    for (std::size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i], std::to_string(i));
    EXPECT_GT(unix_write(rig.channel(), "hd"), 0);
    EXPECT_EQ(rig.told(), texts{"hd"});

    rig.stop_reading();
    for (int i = 0; i < 20; ++i)
        unix_write(rig.channel(), "1");
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), "LOGIN");
    rig.drop_link();
    rig.settle();
    EXPECT_EQ(getsyscfg("STATUS_LINE0"), "LOGOUT");
    EXPECT_FALSE(rig.channel().login);
}

TEST(control_fifo, passes_at_commands_to_the_channel_that_they_name) {
    ata_rig rig({}, 2);
    rig.start();
    rig.steer(std::string(1020, '\n') + "at2+CGSN\nAT9X\nAT0X\nAT\nGSM_DEBUG");
    rig.pass(3s);
    EXPECT_THAT(rig.commands(1), Contains("AT+CGSN"));
    EXPECT_THAT(rig.commands(0), testing::Each(testing::AnyOf("AT+CSQ", "AT+CREG?")));
    EXPECT_TRUE(rig.app->gsm_debug);
}

// LEDs

// How often the LED changes its phase in two seconds.
int blinks(ata_rig& rig, int id) {
    int count = 0;
    for (auto time = 0ms; time < 2s; time += 50ms) {
        const bool before = rig.channel(id).led->phase;
        rig.pass(50ms);
        count += rig.channel(id).led->phase != before;
    }
    return count;
}

TEST(led, shows_the_line_as_its_mode_says) {
    const struct {
        const char* mode;
        int channel_count, logged_out, logged_in;
    } cases[] = {{"1", 2, 20, 2}, {"2", 2, 20, 0}, {"0", 2, 0, 0}, {"1", 1, 0, 0}};
    for (const auto& [mode, channel_count, logged_out, logged_in] : cases) {
        ata_rig rig({{"LED_BLINKING", mode}}, channel_count);
        rig.power_on();
        EXPECT_EQ(blinks(rig, 0), logged_out) << mode;
        rig.tell("SVRD");
        EXPECT_EQ(blinks(rig, 0), logged_in) << mode;
        rig.tell("RSIP");
        EXPECT_EQ(blinks(rig, 0), logged_out) << mode;
    }
}

TEST(led, is_steady_during_a_call_and_then_blinks_in_step_with_the_others) {
    ata_rig rig({{"LED_BLINKING", "1"}}, 2);
    rig.start();
    fxo_hook_up(rig.channel(1), HOOK_UP_SILENT);
    EXPECT_EQ(blinks(rig, 1), 0);
    rig.pass(1300ms);
    fxo_hook_down(rig.channel(1));
    for (int step = 0; step < 30; ++step) {
        rig.pass(100ms);
        ASSERT_EQ(rig.channel(0).led->phase, rig.channel(1).led->phase) << step;
    }
    EXPECT_EQ(blinks(rig, 1), 2);
}

// Power and reboot

TEST(silent_module, is_power_cycled_and_returns_to_service) {
    ata_rig rig({}, 2);
    rig.start();
    rig.modem(1).set_silent(true);
    ASSERT_TRUE(rig.pass_until([&] { return rig.hardware.pin_is_high(6); }, 17s));
    EXPECT_EQ(getsyscfg("L2_GSM_STATUS"), "LOGOUT");
    rig.tell("fw555", 1);
    EXPECT_EQ(rig.told(1), texts{"hu"});

    rig.pass(90s);
    EXPECT_EQ(getsyscfg("L2_GSM_STATUS"), "LOGIN");
    EXPECT_TRUE(rig.modem(1).configured());
    rig.tell("fw555", 1);
    rig.pass(4s);
    EXPECT_THAT(rig.noticed(1), testing::IsSupersetOf({"module restarted", "dialled 555"}));
    EXPECT_THAT(rig.noticed(0), testing::IsEmpty());
}

void set_local_time(ata_rig& rig, int year, int hour, int minute) {
    std::tm local{.tm_min = minute, .tm_hour = hour, .tm_mday = 15, .tm_year = year - 1900, .tm_isdst = -1};
    rig.clock.set_wall_time(std::mktime(&local));
}

TEST(scheduled_reboot, comes_at_the_configured_time) {
    constexpr auto never = 3h + 0min;
    const struct {
        const char *enabled, *time;
        int year;
        std::chrono::minutes after;
    } cases[] = {
        {"1", "", 2024, 10min},     {"1", "25:30", 2024, 40min}, {"1", "5:75", 2024, 70min},
        {"1", "120", 2024, 2h},     {"1", "30", 1970, 1h},       {"1", "4:00", 1970, never},
        {"0", "4:00", 2024, never}, {"1", "71583", 2024, never},
    };
    for (const auto& [enabled, time, year, after] : cases) {
        SCOPED_TRACE(time);
        ata_rig rig({{"AUTO_REBOOT", enabled}, {"REBOOT_TIME", time}}, 0);
        set_local_time(rig, year, 3, 50);
        rig.power_on();
        rig.pass(after - 1s);
        EXPECT_FALSE(rig.rebooted());
        rig.pass(26s);
        EXPECT_EQ(rig.rebooted(), after != never);
    }
}

TEST(scheduled_reboot, waits_until_every_line_is_idle) {
    for (const char* time : {"4:00", "60"}) {
        SCOPED_TRACE(time);
        ata_rig rig({{"AUTO_REBOOT", "1"}, {"REBOOT_TIME", time}}, 2);
        set_local_time(rig, 2024, 3, 0);
        rig.start();
        rig.tell("fw555", 1);
        rig.pass(4s);
        rig.modem(1).answer();
        rig.pass(63min);
        EXPECT_FALSE(rig.rebooted());
        rig.modem(1).hang_up();
        rig.pass(10s);
        EXPECT_TRUE(rig.rebooted());
    }
}

// The engine

struct counter : ata_state_machine<counter> {
    std::string heard;
};

int hear(counter& machine, std::string_view argument) {
    machine.heard += argument.empty() ? "." : argument;
    return 1;
}

TEST(state_machine, delivers_only_what_the_current_state_lists_and_armed) {
    test::moved_clock clock;
    constexpr ata_state_entry<counter> rows[] = {{"Key", hear}, {"OnTimedOut", hear}};
    const ata_state<counter> state{"STATE", rows};
    counter machine;
    const auto heard_after = [&](std::chrono::milliseconds time) {
        clock.advance(time);
        board::app_turn();
        return std::exchange(machine.heard, "");
    };
    EXPECT_EQ(ata_emit_event(machine, "Key", "0"), -1);

    _ata_load_state(machine, state, 15);
    EXPECT_EQ(ata_emit_event(machine, "KEY", "1"), 1);
    EXPECT_EQ(ata_emit_event(machine, "Keys", "2"), -1);
    EXPECT_EQ(heard_after(15s - 1ms), "1");
    EXPECT_EQ(heard_after(1ms), ".");

    _ata_load_state(machine, state, 0x400005DC, KEPT, "key");
    EXPECT_EQ(heard_after(1500ms), ".");
    _ata_load_state(machine, state, 1);
    _ata_load_state(machine, state);
    EXPECT_EQ(heard_after(1h), "");
}

TEST(state_machine, lays_one_table_over_another) {
    constexpr ata_state_entry<counter> base[] = {{"A", hear}, {"B", hear}};
    constexpr ata_state_entry<counter> changes[] = {{"b", +[](counter&) { return 2; }}, {"C", hear}};
    ata_state_rows<counter> rows;
    reload_state(rows, {"", base});
    replace_state(rows, {"", changes});
    const ata_state<counter> state{"STATE", rows};
    counter machine;
    _ata_load_state(machine, state);
    for (const auto& [event, result] : {std::pair{"A", 1}, {"B", 2}, {"C", 1}})
        EXPECT_EQ(ata_emit_event(machine, event), result);
}

} // namespace
} // namespace ata
