#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The alphabets of short messages (3GPP TS 23.038), to and from UTF-8.

namespace ata {

using octets = std::vector<std::uint8_t>;
using octet_view = std::span<const std::uint8_t>;

// The user data of one message holds no more.
constexpr std::size_t MAX_USER_DATA = 140;

enum class sms_coding { ucs2, bit7 };

// A text as it travels.
struct user_data {
    sms_coding coding = sms_coding::ucs2;
    octets data;
    std::size_t length = 0; // TP-UDL: septets for the 7-bit alphabet, else octets
};

// Both convert as many whole characters as one message holds, and give none when those are not UTF-8.
// A character beyond 16 bits becomes a surrogate pair.
std::optional<user_data> utf8toucs2(std::string_view text);
// UCS-2 instead when the default alphabet lacks one of the characters.
std::optional<user_data> asciitobit7(std::string_view text);

// Half a surrogate pair becomes U+FFFD.
std::string ucs2toutf8(octet_view units);
// The septets from index `first` up to `end`, as far as `packed` holds them.
std::string bit7toascii(octet_view packed, std::size_t first, std::size_t end);

constexpr bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace ata
