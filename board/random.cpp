#include "random.h"

#include <random>

namespace board {

// No generator of our own stands in between: anybody may collect tags, and would learn its state from them.
// The device is named because the default source may block until the kernel has gathered entropy.
std::uint32_t random_u32() {
    static std::random_device device("/dev/urandom");
    return device();
}

} // namespace board
