#pragma once

#include "board/device.h"
#include "board/event_loop.h"

#include <memory>
#include <string>
#include <string_view>

// The serial line to a channel's GSM module.

namespace ata {

struct fxo_channel;

// How modules are told to hand over and take messages.
enum sms_format { SMS_MODE_PDU = 1, SMS_MODE_TEXT = 2 };
constexpr sms_format sms_mode = SMS_MODE_PDU;

struct serial_port {
    fxo_channel& owner;
    board::timer silence_timer; // runs from the module's first line on
    board::device fd;
    board::sock_watch watch;
    std::string pending;      // the beginning of a line
    std::string cmt_header;   // text mode: the sender of the SMS that follows
    bool sms_next = false;    // the next line is the body of a received SMS
    bool dial_echoed = false; // the next line that is not blank is the result of "ATD"
};

// Null when the line cannot be opened.
std::unique_ptr<serial_port> serial_init(fxo_channel& channel);

// Writes one command line. Only the module's queue does.
void gsm_write(fxo_channel& channel, std::string_view text);

// Takes what was read from the module, cut anywhere, and acts on each line that it completes.
void tty_receive(serial_port& port, std::string_view bytes);

// Gives the module up as silent, so that it is power-cycled.
void gsm_no_response(serial_port& port);

} // namespace ata
