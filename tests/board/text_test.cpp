#include "board/clock.h"
#include "board/format.h"
#include "board/net.h"
#include "board/text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <climits>
#include <cstdlib>
#include <new>

namespace {

std::size_t allocations = 0;

} // namespace

// Counts what is taken from the heap.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace board {
namespace {

using namespace std::literals;

TEST(strformat, prints_what_printf_would) {
    EXPECT_EQ(strformat("%d %u %x %02X %c%%", -5, -1, 255U, std::uint8_t{10}, '#'), "-5 4294967295 ff 0A #%");
    EXPECT_EQ(strformat("[%5d][%-5d][%05d][%.3s]", 42, 42, -42, "abcdef"), "[   42][42   ][-0042][abc]");
    errno = ENOENT;
    EXPECT_EQ(strformat("%m"), "No such file or directory");
}

TEST(strformat, takes_every_kind_of_text_as_data) {
    const char* null = nullptr;
    EXPECT_EQ(strformat("%s %s %s %s", "%d"s, "a\0b"sv, null, std::optional<std::string>()),
              "%d a\0b (null) (null)"sv);
}

// A log line is formatted once, and a short one does not touch the heap.
TEST(line_buffer, holds_a_short_line_without_the_heap_and_a_long_one_whole) {
    const std::string value(200, 'v');
    const std::size_t before = allocations;
    {
        line_buffer out;
        strformat_to(out, "%s:%d:%s(): %05d [%-4s] %X\n", "file.cpp", 42, value, -7, "ab", 0xbeefU);
        EXPECT_EQ(allocations, before);
        EXPECT_EQ(out.view(), "file.cpp:42:" + value + "(): -0007 [ab  ] BEEF\n");
    }
    const std::string longer(3000, 'x');
    line_buffer out;
    out.append("<");
    strformat_to(out, "%s|%s", value, longer);
    out.push_back('>');
    EXPECT_EQ(out.view(), "<" + value + "|" + longer + ">");
}

TEST(dotted, writes_an_address_as_inet_ntop_does) {
    for (const char* address : {"0.0.0.0", "127.0.0.1", "10.200.3.45", "255.255.255.255", "192.168.100.9"}) {
        in_addr ip{};
        ASSERT_EQ(inet_pton(AF_INET, address, &ip), 1);
        char expected[INET_ADDRSTRLEN];
        EXPECT_EQ(dotted(ip.s_addr), inet_ntop(AF_INET, &ip, expected, sizeof expected));
    }
}

TEST(numbers, saturate_instead_of_wrapping) {
    EXPECT_EQ(to_int("4294967297"), INT_MAX);
    EXPECT_EQ(to_int("-99999999999999999999999"), INT_MIN);
    EXPECT_EQ(to_int(" 0x10 s", 0), 16);
    EXPECT_EQ(seconds_to_ms(2'147'483), 2'147'483'000);
    EXPECT_EQ(seconds_to_ms(4'294'968), INT_MAX);
    EXPECT_EQ(seconds_to_ms(INT64_MAX), INT_MAX);
}

} // namespace
} // namespace board
