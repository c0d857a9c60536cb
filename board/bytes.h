#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Numbers in network byte order, within binary data that is held as text.

namespace board {

inline std::string be16(std::uint16_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

inline std::string be32(std::uint32_t value) {
    return be16(value >> 16) + be16(value);
}

// The caller has checked that the field lies within `data`.
constexpr std::uint8_t read_u8(std::string_view data, std::size_t offset) {
    return static_cast<std::uint8_t>(data[offset]);
}

constexpr std::uint16_t read_be16(std::string_view data, std::size_t offset) {
    return read_u8(data, offset) << 8 | read_u8(data, offset + 1);
}

constexpr std::uint32_t read_be32(std::string_view data, std::size_t offset) {
    return std::uint32_t{read_be16(data, offset)} << 16 | read_be16(data, offset + 2);
}

} // namespace board
