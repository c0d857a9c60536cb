#include "scratch_board.h"

#include "board/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test {

// Directly under /tmp, because the path of a local socket must stay short.
scratch_board::scratch_board() : folder_("/tmp/board.XXXXXX"), outer_root_(board::root()) {
    if (!::mkdtemp(folder_.data()))
        std::abort();
    ::setenv("BOARD_ROOT", folder_.c_str(), 1);
    for (const char* name : {"/dev", "/etc", "/tmp"})
        std::filesystem::create_directory(board::path(name));
}

// With no outer board the variable keeps naming the removed folder: nothing may fall through to the machine.
scratch_board::~scratch_board() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    if (!outer_root_.empty())
        ::setenv("BOARD_ROOT", outer_root_.c_str(), 1);
}

void write_board_file(std::string_view name, std::string_view content) {
    const std::filesystem::path file = board::path(name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string read_board_file(std::string_view name) {
    std::ostringstream content;
    content << std::ifstream(board::path(name), std::ios::binary).rdbuf();
    return content.str();
}

} // namespace test
