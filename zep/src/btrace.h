#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Names the functions on the call stack, from the symbol table of the running executable. After btrace_init
// nothing here allocates, so that it still works once the heap is damaged.

namespace zep {

// A function, at the addresses where it was loaded.
struct btrace_symbol {
    std::string name; // as the linker spells it
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

extern std::vector<btrace_symbol> btrace_st;

// Loads btrace_st; -1 when the executable cannot be opened. A stripped one leaves the table empty.
int btrace_init();

// Fills btrace_st from the image of an executable that was loaded `load_bias` above its own addresses. 0, or
// -1 after saying on standard error what is wrong with it.
int btrace_load_symbols(std::string_view image, std::uintptr_t load_bias);

// These fill their argument, beginning with the return into their caller, and give the number filled. They
// follow the unwind tables, because optimised code and GCC's Thumb code keep no chain of frame pointers.
std::size_t btrace(std::span<std::uintptr_t> addresses);
std::size_t __btrace(std::span<std::uintptr_t> addresses);
std::size_t btrace_symbols(std::span<std::string_view> names); // "????" for an unknown function

// The walk along a chain of frame pointers, for code that keeps one. No frame lies below `lowest`.
std::size_t __btrace_from(std::uintptr_t frame_pointer, std::uintptr_t lowest,
                          std::span<std::uintptr_t> addresses);

// The name of the function that contains the address, or null.
const char* addr_to_name(std::uintptr_t address);

} // namespace zep
