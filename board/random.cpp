#include "random.h"

#include <random>

namespace board {
namespace {

// Named, because the default source may block until the kernel has gathered entropy. Opened as the program
// starts, so that it cannot fail in the middle of a call.
std::random_device kernel_source("/dev/urandom");

} // namespace

// No generator of our own stands in between: anybody may collect tags, and would learn its state from them.
std::uint32_t random_u32() {
    return kernel_source();
}

} // namespace board
