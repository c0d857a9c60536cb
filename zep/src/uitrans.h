#pragma once

#include "line.h"

// The link between a line and its channel: one short text in each datagram, without acknowledgement.

namespace zep {

// Opens the link and announces the line on it. 0 or -1.
int line_connect_ui(line& ln);

// Acts on one text from the channel.
void ui_decode(line& ln, std::string_view text);

} // namespace zep
