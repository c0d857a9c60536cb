#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// The content of a file by its name on this machine; none when it cannot be read.
std::optional<std::string> read_host_file(const std::string& file);

// The names in a folder of this machine, in no order and without those that begin with a dot.
std::vector<std::string> list_folder(const std::string& folder);

// 0, or -1 when not all of `data` could be written.
int write_all(int fd, std::string_view data);

// The content of a file of the board (see path()); none when it cannot be read.
std::optional<std::string> read_file(std::string_view name);

// Creates or overwrites a file of the board. 0 or -1.
int write_file(std::string_view name, std::string_view content);

} // namespace board
