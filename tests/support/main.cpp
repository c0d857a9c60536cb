#include "scratch_board.h"

#include <gmock/gmock.h>

#include <optional>

namespace {

// Gives every test case a board of its own, so that none can forget to ask for one.
class board_per_test : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { board_.emplace(); }
    void OnTestEnd(const testing::TestInfo&) override { board_.reset(); }

    std::optional<test::scratch_board> board_;
};

} // namespace

int main(int argc, char** argv) {
    const test::scratch_board between_tests;
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new board_per_test);
    return RUN_ALL_TESTS();
}
