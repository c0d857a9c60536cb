#pragma once

#include "audio.h"
#include "auto_reload.h"
#include "coordinator.h"
#include "fxo.h"
#include "gpio.h"
#include "ipin.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ata {

// The whole program: what the channels share, and the channels. It runs in the board's event loop.
struct controller {
    coordinator channels;
    audio_registry audio_dev;
    auto_reboot reboot;
    board::device gpio;
    gpio_watch monitor;
    line_fifo ipin;

    // The rules of the digit map file, once a file that is not empty has been read.
    std::optional<std::string> digit_map;
    // Logs the traffic with the GSM modules.
    bool gsm_debug = false;
    // Reads of any DSP control device that have failed in a row.
    int failed_dsp_reads = 0;
    // What mg_mute last told the agent.
    std::optional<bool> muted;

    // Last, because the channels use everything above.
    std::vector<std::unique_ptr<fxo_channel>> owned_channels;
};

// Starts the board-wide services and the channels. Null when the board has no GPIO device.
std::unique_ptr<controller> controller_create();

} // namespace ata
