#pragma once

#include <string_view>

namespace ata {

struct serial_port;

// Turns one line of a module, with its carriage return, into events, status keys and texts for the SIP agent.
void parse_tty_info(serial_port& port, std::string_view line);

} // namespace ata
