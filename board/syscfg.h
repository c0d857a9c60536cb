#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The board's key/value configuration store, shared by all its programs. Keys that begin with '@' are
// values that the board itself keeps.

namespace board {

// The value of a key; none when it is not set.
std::optional<std::string> getsyscfg(std::string_view key);

// 0, or -1 when the value could not be stored.
int setsyscfg(std::string_view key, std::string_view value);

// 0 also when the key was not set.
int unsetsyscfg(std::string_view key);

// The keys that are set, in order.
std::vector<std::string> syscfg_keys();

// The factory defaults, as a settings file. On a board without it they are: no key set.
constexpr std::string_view syscfg_defaults_file = "/etc/syscfg.defaults";

// Restores the factory defaults. The '@' values stay.
int syscfg_reset();

// A settings file: KEY=VALUE lines, blank lines and lines that begin with '#'. Blanks around a key or a value
// do not count, and the last line for a key holds.
struct settings_file {
    std::map<std::string, std::string> values;
    int bad_line = 0; // the first line that is none of the three, counted from 1; there are no values then
};
settings_file parse_settings(std::string_view text);

// Stores each of the values. 0 or -1.
int syscfg_load(const settings_file& settings);

} // namespace board
