#include "log.h"

#include <unistd.h>

#include <cerrno>

namespace zep {

// One write, so that the lines of several programs on one console do not interleave.
void write_log(const char* file, int line, const char* function, const char* gap, std::string_view text) {
    const int error = errno;
    const std::string entry = strformat("\033[1;32m%s:%d:%s():\033[m%s%s\n", file, line, function, gap, text);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, entry.data(), entry.size());
    errno = error;
}

} // namespace zep
