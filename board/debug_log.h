#pragma once

#include <string_view>

namespace board {

enum log_level { LEVEL_SYS_ERROR = 1, LEVEL_FAILED = 2, LEVEL_CHECK_POINT = 3, LEVEL_INFO = 4 };

// Names the program in its log lines. `name` must stay valid.
void app_init(const char* name);

// One line on standard error, whatever the level.
void __debug_log(log_level level, const char* function, const char* file, int line, std::string_view text);

// Writes without a buffer, so that the lines of several programs on one console do not interleave.
// Keeps errno.
void write_console(int fd, std::string_view text);

} // namespace board
