#pragma once

#include "relay.h"

namespace zep {

struct cmd_options;

// Binds to the first server of the option "relay-server" that will have us. When none will, the process ends
// with status -1, for the board to start it again. Null when no socket can be made.
std::unique_ptr<relay> bind_relay_server(const cmd_options& command_line);

} // namespace zep
