#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ata {

constexpr std::size_t MEMBLK_ALIGNMENT = std::max(alignof(void*), alignof(std::uint64_t));

// One block of an arena. Memory is carved from it piece by piece and given back only as a whole.
struct memblk {
    std::unique_ptr<memblk> next;
    std::size_t capacity = 0;
    std::size_t free = 0;
    std::unique_ptr<std::byte[]> area;
};

// The chain of blocks, newest first.
using memblk_arena = std::unique_ptr<memblk>;

// Zeroed memory that lasts as long as the arena. Asking for more than 65528 bytes ends the program.
std::byte* memblk_alloc(memblk_arena& arena, std::size_t size);
void memblk_free(memblk_arena& arena);

} // namespace ata
