#include "log.h"

namespace zep {

void write_log(const char* file, int line, const char* function, const char* gap, std::string_view text) {
    board::write_console(STDERR_FILENO,
                         strformat("\033[1;32m%s:%d:%s():\033[m%s%s\n", file, line, function, gap, text));
}

} // namespace zep
