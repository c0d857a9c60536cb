#pragma once

#include <string>
#include <string_view>

namespace test {

// An empty board in a temporary folder. BOARD_ROOT names it for as long as it lives. Every test case gets
// one without asking (main.cpp).
class scratch_board {
public:
    scratch_board();
    scratch_board(const scratch_board&) = delete;
    scratch_board& operator=(const scratch_board&) = delete;
    ~scratch_board();

private:
    std::string folder_;
    std::string outer_root_;
};

// Files of the current board, by the names that the programs use. Writing makes the folders too.
void write_board_file(std::string_view name, std::string_view content);
std::string read_board_file(std::string_view name);

} // namespace test
