#pragma once

#include <string>
#include <string_view>

namespace test {

// A message written with plain line ends, as it is on the wire.
inline std::string crlf(std::string_view text) {
    std::string wire;
    for (const char character : text) {
        if (character == '\n')
            wire += '\r';
        wire += character;
    }
    return wire;
}

} // namespace test
