/*
 * Adds the newline before writing, so one write_console call carries the whole line.
 */
#include "log.h"

namespace zep {

void end_log_line(board::line_buffer& out) {
    out.push_back('\n');
    board::write_console(STDERR_FILENO, out.view());
}

} // namespace zep
