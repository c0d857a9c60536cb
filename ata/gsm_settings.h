#pragma once

#include <string>
#include <string_view>

// What a module is told and asked over and over, in every state: its settings and the status poll.

namespace ata {

struct gsm_module;

constexpr std::string_view SPEED_COMMAND = "AT+IPR=38400";
constexpr std::string_view DEFAULT_BAND = "EGSM_DCS_MODE";

// Makes and starts the timers, and queues the first setting of the speed.
void gsm_settings_init(gsm_module& module);

// The band that the band command sets: the configured one, even when that is empty.
std::string gsm_band();

// Queues the speed command, and again every ten seconds until its echo is seen.
void gsm_set_speed(gsm_module& module);

} // namespace ata
