#include "zep/src/btrace.h"

#include "board/files.h"

#include <gmock/gmock.h>

#include <array>

namespace zep {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

std::array<std::string_view, 2> names;

// Each does something after its call, which an optimiser would otherwise turn into a jump.
[[gnu::noinline]] std::size_t inner_function() {
    const volatile std::size_t filled = btrace_symbols(names);
    return filled;
}

[[gnu::noinline]] std::size_t outer_function() {
    const volatile std::size_t filled = inner_function();
    return filled;
}

TEST(btrace, names_the_callers_once_it_has_the_symbols) {
    btrace_st.clear();
    EXPECT_EQ(outer_function(), 2);
    EXPECT_THAT(names, ElementsAre("????", "????"));

    ASSERT_EQ(btrace_init(), 0);
    EXPECT_EQ(outer_function(), 2);
    EXPECT_THAT(names, ElementsAre(HasSubstr("inner_function"), HasSubstr("outer_function")));

    std::array<std::uintptr_t, 256> addresses{};
    EXPECT_LT(btrace(addresses), addresses.size());
    EXPECT_THAT(addr_to_name(addresses[0]), HasSubstr("names_the_callers"));
}

// Taking its frame address makes a function keep a frame pointer, but GCC chains them only in ARM code.
#ifdef __thumb__
#define WITH_FRAME_CHAIN gnu::noinline, gnu::target("arm")
#else
#define WITH_FRAME_CHAIN gnu::noinline
#endif

[[WITH_FRAME_CHAIN]] std::size_t inner_frame(std::span<std::uintptr_t> addresses) {
    const volatile std::size_t filled =
        __btrace_from(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)), 0, addresses);
    return filled;
}

[[WITH_FRAME_CHAIN]] std::size_t outer_frame(std::span<std::uintptr_t> addresses) {
    const volatile std::size_t filled = inner_frame(addresses);
    const volatile auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return frame != 0 ? filled : 0;
}

TEST(btrace, follows_the_frame_pointers_of_this_build) {
    ASSERT_EQ(btrace_init(), 0);
    std::array<std::uintptr_t, 2> addresses{};
    ASSERT_EQ(outer_frame(addresses), 2);
    EXPECT_THAT(addr_to_name(addresses[0]), HasSubstr("outer_frame"));
    EXPECT_THAT(addr_to_name(addresses[1]), HasSubstr("follows_the_frame_pointers"));
}

TEST(btrace, stops_at_a_frame_pointer_that_is_implausibly_far_away) {
    std::array<std::uintptr_t, 3> stack{};
    const auto frame = reinterpret_cast<std::uintptr_t>(&stack[1]);
    stack.fill(frame + 0x200000);
    std::array<std::uintptr_t, 4> addresses{};
    EXPECT_EQ(__btrace_from(frame, 0, addresses), 1);
    EXPECT_EQ(__btrace_from(frame, frame + 64, addresses), 0);
}

TEST(btrace, refuses_an_image_that_is_cut_short) {
    const std::string image = board::read_host_file("/proc/self/exe").value();
    for (const std::size_t size : {0, 4, 20, 4096})
        EXPECT_EQ(btrace_load_symbols(image.substr(0, size), 0), -1) << size;
}

} // namespace
} // namespace zep
