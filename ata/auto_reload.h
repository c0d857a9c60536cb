#pragma once

#include "board/event_loop.h"

#include <cstdint>
#include <string_view>

// The scheduled reboot, and the period of the board's watchdog.

namespace ata {

struct coordinator;

enum reboot_schedule { REBOOT_AT_TIME_OF_DAY, REBOOT_AFTER_INTERVAL };

struct auto_reboot {
    reboot_schedule reboot_mode = REBOOT_AT_TIME_OF_DAY;
    std::uint8_t rb_h = 4;
    std::uint8_t rb_m = 0;
    // Checks whether the reboot is due; the second one retries while a channel is in use.
    board::timer timer;
    board::timer r_timer;
};

void ata_auto_reboot_init(auto_reboot& reboot, const coordinator& channels);

// Another program of the board acts on the period.
constexpr std::string_view WATCHDOG_REGISTERED = "1000";
constexpr std::string_view WATCHDOG_UNREGISTERED = "100";
void set_watchdog_state(std::string_view period);

} // namespace ata
