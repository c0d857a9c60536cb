#pragma once

#include "board/event_loop.h"
#include "board/unique_fd.h"

#include <string_view>

// The FIFOs through which other programs of the board steer the controller.

namespace ata {

struct controller;
struct fxo_channel;

struct line_fifo {
    board::unique_fd reader;
    // Without a writer of its own the FIFO would hang up whenever the last program closes it.
    board::unique_fd writer;
    board::sock_watch watch;
};

// Opens the control FIFO. 0 or -1.
int ipin_callback_init(controller& app);
void process_ipin_info(controller& app, std::string_view line);

// Makes a FIFO whose lines count as texts from the channel's agent. 0 or -1.
int create_channel_ipin_callback(fxo_channel& channel, line_fifo& fifo);

} // namespace ata
