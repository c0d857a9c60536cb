#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace board {

// The folder that stands for the board's "/": the value of BOARD_ROOT, or "" on the real board.
std::string root();

// Where `name` is on this machine. Every absolute path that a program opens, binds, connects to or runs
// goes through here; a relative one stays as it is.
std::string path(std::string_view name);

// Whether that process was started on the same board as this one.
bool runs_on_this_board(pid_t process);

} // namespace board
