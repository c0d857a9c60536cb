#pragma once

#include "board/text.h"

namespace test {

// Bytes from their hexadecimal digits, which blanks may group: from_hex("80 08 0001").
inline std::string from_hex(std::string_view digits) {
    std::string bytes;
    for (const auto group : board::split(digits, " "))
        for (std::size_t at = 0; at < group.size(); at += 2)
            bytes += static_cast<char>(board::to_int(group.substr(at, 2), 16));
    return bytes;
}

} // namespace test
