/*
 * Formats each log line whole, then hands it to standard error in a single write.
 */
#include "debug_log.h"

#include "format.h"

#include <unistd.h>

#include <cerrno>

namespace board {
namespace {

const char* program_name = "";

} // namespace

void app_init(const char* name) {
    program_name = name;
}

void __debug_log(log_level level, const char* function, const char* file, int line, std::string_view text) {
    line_buffer out;
    strformat_to(out, "%s<%d> %s:%d:%s(): %s\n", program_name, level, file, line, function, text);
    write_console(STDERR_FILENO, out.view());
}

void write_console(int fd, std::string_view text) {
    // A caller may log between a failed call and its own look at errno, which write could
    // overwrite.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    errno = error;
}

} // namespace board
