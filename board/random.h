#pragma once

#include <cstdint>

namespace board {

// The next number of a generator that the system seeds once, at the first use.
std::uint32_t random_u32();

} // namespace board
