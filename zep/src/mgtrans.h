#pragma once

#include "line.h"

namespace zep {

// Connects the line to its media daemon a second from now, and again whenever the daemon has gone away.
void line_connect_mg(line& ln);

} // namespace zep
