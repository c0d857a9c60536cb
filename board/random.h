#pragma once

#include <cstdint>

namespace board {

// A number that nobody can foretell.
std::uint32_t random_u32();

} // namespace board
