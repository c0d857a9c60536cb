#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// What reaches beyond the calling program. Beneath a BOARD_ROOT none of it leaves that board.

namespace board {

// Starts a program of the board without waiting for it, and leaves no zombie. `arguments` begins with the
// program's own name. 0, or -1 when it could not be started.
int spawn(std::string_view program, const std::vector<std::string>& arguments);

// Signals this board's processes whose command, without its folder, has that name. How many there were, or
// -1 when the processes cannot be listed.
int signal_by_name(std::string_view name, int signal);

// Sets the calendar clock. 0 or -1. Beneath a BOARD_ROOT the time is only noted, in decimal, in "/dev/rtc".
int set_wall_time(std::time_t time);

} // namespace board
