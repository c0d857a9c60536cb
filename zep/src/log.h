#pragma once

#include "board/debug_log.h"
#include "board/format.h"

#include <unistd.h>

// The agent's diagnostics: one line on standard error for each, unconditionally. Never log a secret.

// A short text, or values on a line of their own. Both take a strformat format and its arguments.
#define LOG_TEXT(...) ::zep::write_log(::zep::log_place{__FILE__, __LINE__, __func__, "\t\t"}, __VA_ARGS__)
#define LOG_VALUES(...) ::zep::write_log(::zep::log_place{__FILE__, __LINE__, __func__, "\n\t"}, __VA_ARGS__)

// Emphasis inside a format.
#define RED(text) "\033[1;31m" text "\033[m"
#define YELLOW(text) "\033[1;33m" text "\033[m"

// A trace point, and a failed precondition or refused request.
#define LOG_CHECKPOINT() LOG_TEXT(YELLOW("CHECKPOINT"))
#define LOG_FAILED() LOG_TEXT(RED("FUNCTION FAILED"))

namespace zep {

using board::strformat;

// Where a line comes from, and what stands between that and its text.
struct log_place {
    const char* file;
    int line;
    const char* function;
    const char* gap;
};

// The prefix of a line. Keeps errno.
void start_log_line(board::line_buffer& out, const log_place& place);
void end_log_line(board::line_buffer& out);

// One line, formatted once into a buffer that a short line does not leave, and written with one call.
template <class... Args>
void write_log(const log_place& place, board::format_for<Args...> format, const Args&... args) {
    board::line_buffer out;
    start_log_line(out, place);
    board::strformat_to<board::line_buffer, Args...>(out, format, args...);
    end_log_line(out);
}

// A text on standard output, as it is and at once.
template <class... Args>
void print(board::format_for<Args...> format, const Args&... args) {
    board::write_console(STDOUT_FILENO, strformat<Args...>(format, args...));
}

} // namespace zep
