#pragma once

#include "dtmf_decode.h"

#include "board/device.h"
#include "board/event_loop.h"

// Listens for the keys of a GSM caller whom the controller has answered itself.

namespace ata {

struct fxo_channel;

struct dtmf_detector {
    dtmf_decoder decoder;
    // Expires when a key has been absent long enough to count as released.
    board::timer gap_timer;
    board::timer repeat_timer;
    board::device detector_fd;
    board::sock_watch watch;

    bool detector_on() const { return static_cast<bool>(detector_fd); }
};

void dtmf_detect_init(fxo_channel& channel);
// 0 or -1.
int dtmf_detect_open(fxo_channel& channel);
void dtmf_detect_close(fxo_channel& channel);

} // namespace ata
