#pragma once

#include <optional>
#include <string>
#include <string_view>

// The board's key/value configuration store, shared by all its programs. Keys that begin with '@' are
// values that the board itself keeps.

namespace board {

// The value of a key; none when it is not set.
std::optional<std::string> getsyscfg(std::string_view key);

// 0, or -1 when the value could not be stored.
int setsyscfg(std::string_view key, std::string_view value);

// Restores the factory defaults. The '@' values stay.
int syscfg_reset();

} // namespace board
