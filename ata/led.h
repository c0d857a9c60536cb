#pragma once

#include "state_machine.h"

#include <cstdint>
#include <memory>

// A channel's LED: blinking fast while the line is not registered, slowly or not at all while it is, and
// steady during a call. All blinking LEDs keep in step.

namespace ata {

struct coordinator;

// What the LED does while its line is registered; the first also while it is not.
enum led_mode { LED_NEVER_BLINKS = 0, LED_BLINKS_SLOWLY = 1, LED_TURNS_STEADY = 2 };

constexpr int LED_FAST_MS = 100;
constexpr int LED_SLOW_MS = 1000;

struct led : ata_state_machine<led> {
    led(const coordinator& all, std::uint8_t index) : channels(all), led_index(index) {}

    const coordinator& channels;
    const std::uint8_t led_index;
    // The level of the next blink step.
    bool phase = false;
    int period = LED_FAST_MS;
    led_mode mode = LED_NEVER_BLINKS;
};

extern const ata_state<led> led_blinking_state;
extern const ata_state<led> led_on_state;
extern const ata_state<led> led_no_blinking_state;

std::unique_ptr<led> create_led(const coordinator& channels, std::uint8_t led_index);

void make_led_blinking(led& lamp, int period_ms);
void stop_led_blinking(led& lamp);

void led_show_login(led& lamp);
void led_show_logout(led& lamp);

} // namespace ata
