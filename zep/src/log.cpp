#include "log.h"

#include <charconv>
#include <iterator>

namespace zep {

void start_log_line(board::line_buffer& out, const log_place& place) {
    char digits[16];
    out.append("\033[1;32m");
    out.append(place.file);
    out.push_back(':');
    out.append(std::string_view(digits, std::to_chars(digits, std::end(digits), place.line).ptr));
    out.push_back(':');
    out.append(place.function);
    out.append("():\033[m");
    out.append(place.gap);
}

void end_log_line(board::line_buffer& out) {
    out.push_back('\n');
    board::write_console(STDERR_FILENO, out.view());
}

} // namespace zep
