#include "paths.h"

#include "files.h"
#include "format.h"
#include "text.h"

#include <sys/stat.h>

#include <cstdlib>

namespace board {
namespace {

constexpr const char* root_variable = "BOARD_ROOT";

// What root() gives in another process; none when that cannot be told.
std::optional<std::string> root_of(pid_t process) {
    const auto environment = read_host_file(strformat("/proc/%d/environ", process));
    if (!environment)
        return std::nullopt;
    for (const std::string_view entry : split(*environment, std::string_view("\0", 1))) {
        const auto [name, value] = cut(entry, '=');
        if (name == root_variable && value)
            return std::string(*value);
    }
    return "";
}

bool is_same_folder(const std::string& one, const std::string& other) {
    struct stat a {};
    struct stat b {};
    return ::stat(one.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

std::string root() {
    const char* folder = std::getenv(root_variable);
    return folder ? folder : "";
}

std::string path(std::string_view name) {
    return name.starts_with('/') ? root().append(name) : std::string(name);
}

bool runs_on_this_board(pid_t process) {
    const auto theirs = root_of(process);
    if (!theirs || theirs->empty())
        return theirs == root();
    return is_same_folder(root(), theirs->starts_with('/') ? *theirs
                                                           : strformat("/proc/%d/cwd/%s", process, *theirs));
}

} // namespace board
