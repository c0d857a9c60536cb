#pragma once

#include "board/unique_fd.h"

#include <string>
#include <string_view>

// Making the files of the virtual board. What fails here throws std::system_error.

namespace sim {

void require(bool succeeded, std::string_view name);

// Makes the folders above `name` and removes what an earlier run left there. Gives its path on this machine.
std::string clear_place(std::string_view name);

// A local socket of that type, which never waits.
board::unique_fd bind_socket(std::string_view name, int type);

void install_file(std::string_view name, std::string_view content, mode_t mode = 0644);

// Keeps a FIFO that is there already, for a program that may have it open.
void install_fifo(std::string_view name, mode_t mode);

} // namespace sim
