#include "led.h"

#include "coordinator.h"
#include "fxo_utils.h"
#include "gpio.h"

namespace ata {
namespace {

// The output is high on hook and in the lit phase of a blink.
constexpr bool lit = true;
constexpr bool dark = false;

void sync_all(const led& lamp) {
    emit_event_to_all_leds(lamp.channels, "SYNC");
}

int blink_step(led& lamp, bool level, bool next_level) {
    LIGHT(lamp.led_index, level);
    lamp.phase = next_level;
    make_led_blinking(lamp, lamp.period);
    return 0;
}

int led_on_sync(led& lamp) {
    return blink_step(lamp, lit, lit);
}

int led_on_timeout(led& lamp) {
    return blink_step(lamp, lamp.phase, !lamp.phase);
}

int led_on_hook_up(led& lamp) {
    LIGHT(lamp.led_index, dark);
    _ata_load_state(lamp, led_on_state);
    return 0;
}

int led_on_hook_down(led& lamp) {
    blink_step(lamp, lit, dark);
    sync_all(lamp);
    return 0;
}

int led_steady_on_hook_up(led& lamp) {
    return LIGHT(lamp.led_index, dark);
}

int led_steady_on_hook_down(led& lamp) {
    return LIGHT(lamp.led_index, lit);
}

// A board that does not say it has several ports never blinks.
led_mode configured_mode() {
    if (board::to_int(board::getsyscfg("TELPORT").value_or("1"), 0) == 1)
        return LED_NEVER_BLINKS;
    const std::string blinking = setting("LED_BLINKING");
    return blinking == "1" ? LED_BLINKS_SLOWLY : blinking == "2" ? LED_TURNS_STEADY : LED_NEVER_BLINKS;
}

// clang-format off
constexpr ata_state_entry<led> blinking_rows[] = {
    {"OnTimedOut", led_on_timeout},
    {"SYNC",       led_on_sync},
    {"HookUp",     led_on_hook_up},
    {"HookDown",   led_on_hook_down},
};

constexpr ata_state_entry<led> on_rows[] = {
    {"HookDown", led_on_hook_down},
};

constexpr ata_state_entry<led> no_blinking_rows[] = {
    {"HookUP",   led_steady_on_hook_up},
    {"HookDown", led_steady_on_hook_down},
};
// clang-format on

} // namespace

constexpr ata_state<led> led_blinking_state{"LED BLINKING STATE", blinking_rows};
constexpr ata_state<led> led_on_state{"LED ON STATE", on_rows};
constexpr ata_state<led> led_no_blinking_state{"LED NO BLINKING STATE", no_blinking_rows};

std::unique_ptr<led> create_led(const coordinator& channels, std::uint8_t led_index) {
    auto lamp = std::make_unique<led>(channels, led_index);
    lamp->mode = configured_mode();
    if (lamp->mode == LED_NEVER_BLINKS) {
        stop_led_blinking(*lamp);
        LIGHT(led_index, lit);
    } else {
        make_led_blinking(*lamp, LED_FAST_MS);
    }
    sync_all(*lamp);
    return lamp;
}

void make_led_blinking(led& lamp, int period_ms) {
    _ata_load_state(lamp, led_blinking_state, in_ms(period_ms));
}

void stop_led_blinking(led& lamp) {
    _ata_load_state(lamp, led_no_blinking_state);
}

void led_show_login(led& lamp) {
    if (lamp.mode != LED_TURNS_STEADY)
        lamp.period = LED_SLOW_MS;
    sync_all(lamp);
    if (lamp.mode == LED_TURNS_STEADY)
        stop_led_blinking(lamp);
}

void led_show_logout(led& lamp) {
    lamp.period = LED_FAST_MS;
    if (lamp.mode != LED_NEVER_BLINKS)
        make_led_blinking(lamp, lamp.period);
    sync_all(lamp);
}

} // namespace ata
