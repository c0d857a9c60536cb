#pragma once

#include <optional>
#include <string>
#include <string_view>

// The characters of an SMS (3GPP TS 23.038). A septet takes one char of a string until it is packed.

namespace sim {

constexpr char escape_septet = 0x1B;

// None for a text that is not well formed.
std::optional<std::u16string> utf8_to_utf16(std::string_view text);
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

constexpr bool is_high_surrogate(char16_t unit) {
    return (unit & 0xFC00) == 0xD800;
}

// None when the default alphabet and its extension table lack a character.
std::optional<std::string> to_septets(std::u16string_view text);
std::u16string from_septets(std::string_view septets);

std::string pack_septets(std::string_view septets);
std::string unpack_septets(std::string_view octets);

} // namespace sim
