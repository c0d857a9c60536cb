#include "random.h"

#include <random>

namespace board {
namespace {

// Not from the clock, which a board without a battery starts at the same time after every boot. The device
// is named because the default source may block until the kernel has gathered entropy.
std::mt19937 seeded_generator() {
    std::random_device device("/dev/urandom");
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
}

} // namespace

std::uint32_t random_u32() {
    static std::mt19937 generator = seeded_generator();
    return generator();
}

} // namespace board
