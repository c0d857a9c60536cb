#pragma once

#include "board/debug_log.h"
#include "board/format.h"

#include <unistd.h>

// The agent's diagnostics: one line on standard error for each, unconditionally. Never log a secret.

// A short text, or values on a line of their own. Both take a strformat format and its arguments.
#define LOG_TEXT(...) ::zep::write_log(ZEP_LOG_PLACE("\t\t"), __VA_ARGS__)
#define LOG_VALUES(...) ::zep::write_log(ZEP_LOG_PLACE("\n\t"), __VA_ARGS__)

// The prefix of a line is known when it is compiled, all but the function's name.
#define ZEP_LOG_PLACE(gap)                                                                                   \
    ::zep::log_place {                                                                                       \
        "\033[1;32m" __FILE__ ":" ZEP_LOG_TEXT_OF(__LINE__) ":",                                             \
            ::std::string_view(__func__, sizeof __func__ - 1), "():\033[m" gap                               \
    }
#define ZEP_LOG_TEXT_OF(number) ZEP_LOG_QUOTED(number)
#define ZEP_LOG_QUOTED(number) #number

// Emphasis inside a format.
#define RED(text) "\033[1;31m" text "\033[m"
#define YELLOW(text) "\033[1;33m" text "\033[m"

// A trace point, and a failed precondition or refused request.
#define LOG_CHECKPOINT() LOG_TEXT(YELLOW("CHECKPOINT"))
#define LOG_FAILED() LOG_TEXT(RED("FUNCTION FAILED"))

namespace zep {

using board::strformat;

// The prefix of a line: its colour, file and line, then its function, then what stands between that and the
// text.
struct log_place {
    std::string_view head;
    std::string_view function;
    std::string_view tail;
};

// Writes a line that ends with the prefix. Keeps errno.
void end_log_line(board::line_buffer& out);

// One line, formatted once into a buffer that a short line does not leave, and written with one call.
template <class... Args>
void write_log(const log_place& place, board::format_for<Args...> format, const Args&... args) {
    board::line_buffer out;
    out.append(place.head);
    out.append(place.function);
    out.append(place.tail);
    board::strformat_to<board::line_buffer, Args...>(out, format, args...);
    end_log_line(out);
}

// A text on standard output, as it is and at once.
template <class... Args>
void print(board::format_for<Args...> format, const Args&... args) {
    board::write_console(STDOUT_FILENO, strformat<Args...>(format, args...));
}

} // namespace zep
