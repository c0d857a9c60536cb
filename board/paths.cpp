#include "paths.h"

#include <cstdlib>

namespace board {

std::string root() {
    const char* folder = std::getenv("BOARD_ROOT");
    return folder ? folder : "";
}

std::string path(std::string_view name) {
    return name.starts_with('/') ? root().append(name) : std::string(name);
}

} // namespace board
