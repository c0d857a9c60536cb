#include "memblk.h"

#include "log.h"

#include <bit>
#include <cstdlib>

namespace ata {
namespace {

constexpr std::size_t min_block_size = 4096;
constexpr std::size_t max_request = 0xFFF8;

memblk& block_with_room(memblk_arena& arena, std::size_t size) {
    for (memblk* block = arena.get(); block; block = block->next.get())
        if (block->free >= size)
            return *block;

    // The header counts as part of the block.
    const std::size_t capacity =
        std::max(min_block_size, std::bit_ceil(size + sizeof(memblk))) - sizeof(memblk);
    arena = std::make_unique<memblk>(
        memblk{std::move(arena), capacity, capacity, std::make_unique<std::byte[]>(capacity)});
    return *arena;
}

} // namespace

std::byte* memblk_alloc(memblk_arena& arena, std::size_t size) {
    size = (size + MEMBLK_ALIGNMENT - 1) / MEMBLK_ALIGNMENT * MEMBLK_ALIGNMENT;
    if (size > max_request) {
        LOG_INFO("requested block size exceeds the maximun limit(%d): %d", max_request, size);
        std::abort();
    }
    memblk& block = block_with_room(arena, size);
    std::byte* piece = &block.area[0] + (block.capacity - block.free);
    block.free -= size;
    return piece;
}

void memblk_free(memblk_arena& arena) {
    while (arena)
        arena = std::move(arena->next);
}

} // namespace ata
