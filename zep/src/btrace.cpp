#include "btrace.h"

#include <unwind.h>

namespace zep {
namespace {

constexpr std::string_view UNKNOWN_NAME = "????";
constexpr std::uintptr_t MAX_FRAME_SIZE = 0x100000;
constexpr std::intptr_t WORD = sizeof(std::uintptr_t);

// Where a frame keeps its caller's frame pointer and its return address, from its own frame pointer.
struct frame_layout {
    std::intptr_t caller;
    std::intptr_t return_address;
};

#if defined(__arm__) && !defined(__clang__)
constexpr frame_layout FRAME{.caller = -WORD, .return_address = 0};
#else
constexpr frame_layout FRAME{.caller = 0, .return_address = WORD};
#endif

std::uintptr_t word_at(std::uintptr_t address) {
    return *reinterpret_cast<const std::uintptr_t*>(address); // NOLINT(performance-no-int-to-ptr)
}

// On ARM the lowest bit of a code address only marks Thumb code.
std::uintptr_t code_address(std::uintptr_t address) {
#ifdef __arm__
    address &= ~std::uintptr_t{1};
#endif
    return address;
}

// Stores convert(return address) for each frame from the one that `first_return` lies in. Counting frames to
// skip our own would depend on what the compiler has inlined.
template <class Entry>
struct stack_walk {
    static _Unwind_Reason_Code visit(_Unwind_Context* context, void* self) {
        auto& walk = *static_cast<stack_walk*>(self);
        const std::uintptr_t address = _Unwind_GetIP(context);
        if (address == 0 || walk.filled == walk.entries.size())
            return _URC_END_OF_STACK;
        if (walk.filled > 0 || address == walk.first_return)
            walk.entries[walk.filled++] = walk.convert(address);
        return _URC_NO_REASON;
    }

    std::uintptr_t first_return;
    std::span<Entry> entries;
    Entry (*convert)(std::uintptr_t address);
    std::size_t filled = 0;
};

template <class Entry>
std::size_t walk_stack(const void* first_return, std::span<Entry> entries, Entry (*convert)(std::uintptr_t)) {
    stack_walk<Entry> walk{code_address(reinterpret_cast<std::uintptr_t>(first_return)), entries, convert};
    _Unwind_Backtrace(stack_walk<Entry>::visit, &walk);
    return walk.filled;
}

// The call may be the last instruction of its function, and the return address then lies in the next one.
std::string_view name_of_caller(std::uintptr_t return_address) {
    const char* name = addr_to_name(return_address - 1);
    return name ? name : UNKNOWN_NAME;
}

} // namespace

[[gnu::noinline]] std::size_t btrace(std::span<std::uintptr_t> addresses) {
    return walk_stack(__builtin_return_address(0), addresses, code_address);
}

[[gnu::noinline]] std::size_t __btrace(std::span<std::uintptr_t> addresses) {
    return walk_stack(__builtin_return_address(0), addresses, code_address);
}

[[gnu::noinline]] std::size_t btrace_symbols(std::span<std::string_view> names) {
    return walk_stack(__builtin_return_address(0), names, name_of_caller);
}

std::size_t __btrace_from(std::uintptr_t frame_pointer, std::uintptr_t lowest,
                          std::span<std::uintptr_t> addresses) {
    std::size_t filled = 0;
    while (filled < addresses.size() && frame_pointer != 0 && frame_pointer % WORD == 0 &&
           frame_pointer + FRAME.caller >= lowest) {
        addresses[filled++] = code_address(word_at(frame_pointer + FRAME.return_address));
        const std::uintptr_t caller = word_at(frame_pointer + FRAME.caller);
        if (caller <= frame_pointer || caller - frame_pointer > MAX_FRAME_SIZE)
            break;
        frame_pointer = caller;
    }
    return filled;
}

const char* addr_to_name(std::uintptr_t address) {
    address = code_address(address);
    for (const btrace_symbol& symbol : btrace_st) {
        if (code_address(symbol.start) <= address && address < code_address(symbol.end))
            return symbol.name.c_str();
    }
    return nullptr;
}

} // namespace zep
