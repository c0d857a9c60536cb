#pragma once

#include <span>

namespace zep {

// The et263 cipher: reorders the beginning of a datagram as the options "et263-crypt-type" and
// "et263-crypt-dep" say, and does nothing without "et263-crypt". Applied again it restores the order.
// -1 when the depth is too small for the type.
int et263_crypt(std::span<char> data);

} // namespace zep
