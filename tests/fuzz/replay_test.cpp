// Every input of the corpus, and so everything that fuzzing has ever found, as an ordinary test.

#include "fuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test {
namespace {

struct corpus : testing::TestWithParam<fuzz_target> {};

TEST_P(corpus, breaks_no_rule) {
    int count = 0;
    for (const auto& file :
         std::filesystem::directory_iterator(std::filesystem::path(FUZZ_CORPUS) / GetParam().name)) {
        // On standard error, for a failure that ends the process.
        std::fprintf(stderr, "input %s\n", file.path().c_str());
        std::ostringstream input;
        input << std::ifstream(file.path(), std::ios::binary).rdbuf();
        EXPECT_NO_THROW(GetParam().run(input.str())) << file.path();
        forget_earlier_inputs();
        ++count;
    }
    EXPECT_GT(count, 0);
}

INSTANTIATE_TEST_SUITE_P(replay, corpus, testing::ValuesIn(fuzz_targets),
                         [](const auto& each) { return each.param.name; });

} // namespace
} // namespace test
