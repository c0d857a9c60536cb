#pragma once

#include "board/device.h"
#include "board/event_loop.h"

#include <cstdint>

namespace ata {

struct coordinator;

// False when it did not open.
board::device gpio_init();

// 0 or -1.
int write_gpio(const board::device& gpio, int id, int state);
// The pin's state, or -1.
int read_gpio(const board::device& gpio, int id);
// The descriptor on which the interrupts arrive, or -1.
int gpio_irq(const board::device& gpio, int id, bool enable, int value, int value2);

// Where an LED would be switched: this board has none that the controller can reach.
int LIGHT(std::uint8_t led_index, bool level);

// Reads a GPIO input of the first channel's DSP twice a second.
struct gpio_watch {
    board::timer gpio_m;
    std::uint16_t gpio_state = 0;
};

void gpio_monitor_create(gpio_watch& monitor, const coordinator& channels);

} // namespace ata
