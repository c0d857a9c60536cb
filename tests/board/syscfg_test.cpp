#include "board/paths.h"
#include "board/syscfg.h"
#include "tests/support/scratch_board.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <set>

namespace board {
namespace {

using namespace std::literals;
using testing::ElementsAre;

struct stat status_of(std::string_view name) {
    struct stat status {};
    EXPECT_EQ(::stat(path(name).c_str(), &status), 0) << name;
    return status;
}

TEST(syscfg, keeps_any_text_and_tells_empty_from_unset) {
    EXPECT_EQ(getsyscfg("KEY"), std::nullopt);
    for (const std::string& value :
         {"GTM900\r"s, " two\nlines\n"s, "a\0\xFF"s, ""s, std::string(10'000, 'x')}) {
        ASSERT_EQ(setsyscfg("KEY", value), 0);
        EXPECT_EQ(getsyscfg("KEY"), value);
    }
    ASSERT_EQ(unsetsyscfg("KEY"), 0);
    EXPECT_EQ(getsyscfg("KEY"), std::nullopt);
}

TEST(syscfg, has_no_key_that_names_another_file) {
    test::write_board_file("/etc/passwd", "secret");
    const std::vector<std::string> keys{"%2E", ".", "..", "../passwd", ".draft", "MAC0%-", "a\0b"s};
    for (const std::string& key : keys) {
        EXPECT_EQ(getsyscfg(key), std::nullopt) << key;
        ASSERT_EQ(setsyscfg(key, key), 0) << key;
    }
    for (const std::string& key : keys)
        EXPECT_EQ(getsyscfg(key), key);
    EXPECT_EQ(syscfg_keys(), keys);
    EXPECT_EQ(test::read_board_file("/etc/passwd"), "secret");

    EXPECT_EQ(getsyscfg(""), std::nullopt);
    EXPECT_EQ(setsyscfg("", "x"), -1);
    EXPECT_EQ(setsyscfg(std::string(300, 'K'), "x"), -1);
}

TEST(syscfg, is_private_and_spares_the_flash) {
    setsyscfg("KEY", "same");
    const struct stat first = status_of("/etc/syscfg/KEY");
    EXPECT_EQ(first.st_mode & 077, 0U);
    EXPECT_EQ(status_of("/etc/syscfg").st_mode & 077, 0U);

    setsyscfg("KEY", "same");
    EXPECT_EQ(status_of("/etc/syscfg/KEY").st_ino, first.st_ino);
}

TEST(syscfg, is_reset_to_the_defaults_but_for_the_boards_own_values) {
    test::write_board_file(syscfg_defaults_file, "TELPORT=8\n@version=old\n");
    syscfg_load({{{"@version", "2"}, {"TELPORT", "1"}, {"ADMIN_PASSWORD", "x"}}});

    ASSERT_EQ(syscfg_reset(), 0);
    EXPECT_THAT(syscfg_keys(), ElementsAre("@version", "TELPORT"));
    EXPECT_EQ(getsyscfg("@version"), "2");
    EXPECT_EQ(getsyscfg("TELPORT"), "8");
}

pid_t start_writer(const std::vector<std::string>& values) {
    const pid_t writer = ::fork();
    if (writer != 0)
        return writer;
    for (std::size_t i = 0;; ++i)
        if (setsyscfg("KEY", values[i % values.size()]) < 0)
            ::_exit(1);
}

TEST(syscfg, never_shows_a_torn_value_while_its_writers_are_killed) {
    constexpr int rounds = 40;
    const std::vector<std::string> values{std::string(50'000, 'a'), "b", std::string(9'000, 'c')};
    ASSERT_EQ(setsyscfg("KEY", values[0]), 0);

    std::minstd_rand random(1);
    std::set<std::optional<std::string>> seen;
    for (int round = 0; round < rounds || seen.size() < values.size(); ++round) {
        const pid_t writers[] = {start_writer(values), start_writer(values)};
        ASSERT_THAT(writers, testing::Each(testing::Gt(0)));
        for (auto reads = random() % 300; reads > 0; --reads)
            seen.insert(getsyscfg("KEY"));
        for (const pid_t writer : writers) {
            int status = 0;
            ::kill(writer, SIGKILL);
            ::waitpid(writer, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status)) << "a write failed";
        }
        seen.insert(getsyscfg("KEY"));
    }

    EXPECT_TRUE(seen == std::set<std::optional<std::string>>(values.begin(), values.end()));
    EXPECT_LE(std::distance(std::filesystem::directory_iterator(path("/etc/syscfg")), {}), 2);
}

} // namespace
} // namespace board
