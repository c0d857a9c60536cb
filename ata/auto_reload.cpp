#include "auto_reload.h"

#include "coordinator.h"
#include "fxo_utils.h"
#include "log.h"

#include "board/text.h"

#include <algorithm>

namespace ata {
namespace {

// Longer than a minute, so that a board which has just rebooted does not find the same minute again.
constexpr int first_check_ms = 70'000;
constexpr int check_ms = 25'000;
constexpr int retry_ms = 10'000;
constexpr int min_interval_minutes = 60;
constexpr int year_of_unset_clock = 1970;

void ata_reboot() {
    LOG_INFO("It is time to reboot!");
    dev_reboot();
}

bool is_due(const auto_reboot& reboot) {
    if (reboot.reboot_mode == REBOOT_AFTER_INTERVAL)
        return true;
    const std::time_t now = board::wall_time();
    std::tm local{};
    return ::localtime_r(&now, &local) && local.tm_year + 1900 > year_of_unset_clock &&
           local.tm_hour == reboot.rb_h && local.tm_min == reboot.rb_m;
}

void ata_rebooting(auto_reboot& reboot, const coordinator& channels) {
    if (is_due(reboot)) {
        if (all_lines_idle(channels))
            return ata_reboot();
        start_timer(reboot.r_timer);
    }
    set_timer_interval(reboot.timer, check_ms);
    start_timer(reboot.timer);
}

void reboot_ata(auto_reboot& reboot, const coordinator& channels) {
    if (all_lines_idle(channels))
        ata_reboot();
    start_timer(reboot.r_timer);
}

// A part of a time of day that is out of range leaves the default.
void read_time_part(std::uint8_t& part, std::string_view text, int limit) {
    const auto value = static_cast<std::uint8_t>(board::to_int(text));
    if (value < limit)
        part = value;
}

// Reads "hour:minute" or a number of minutes; the time until the first check.
int read_schedule(auto_reboot& reboot, std::string_view time) {
    const auto [head, minute] = board::cut(time, ':');
    if (minute) {
        read_time_part(reboot.rb_h, head, 24);
        read_time_part(reboot.rb_m, *minute, 60);
    } else if (!time.empty()) {
        reboot.reboot_mode = REBOOT_AFTER_INTERVAL;
        return board::seconds_to_ms(std::int64_t{60} * std::max(board::to_int(time), min_interval_minutes));
    }
    return first_check_ms;
}

} // namespace

void ata_auto_reboot_init(auto_reboot& reboot, const coordinator& channels) {
    if (board::getsyscfg("AUTO_REBOOT").value_or("0") == "0")
        return;
    const int first_ms = read_schedule(reboot, setting("REBOOT_TIME"));
    reboot.timer = board::create_timer(first_ms, [&] { ata_rebooting(reboot, channels); });
    reboot.r_timer = board::create_timer(retry_ms, [&] { reboot_ata(reboot, channels); });
    start_timer(reboot.timer);
}

void set_watchdog_state(std::string_view period) {
    board::setsyscfg("WD_TIMER", period);
}

} // namespace ata
