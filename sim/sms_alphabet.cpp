#include "sms_alphabet.h"

#include <bit>
#include <cstdint>

namespace sim {
namespace {

// TS 23.038 6.2.1. The escape's place holds a value that is no character.
constexpr std::u16string_view default_alphabet = u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\uFFFFÆæßÉ"
                                                 u" !\"#¤%&'()*+,-./0123456789:;<=>?"
                                                 u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§"
                                                 u"¿abcdefghijklmnopqrstuvwxyzäöñüà";
static_assert(default_alphabet.size() == 128);

// TS 23.038 6.2.1.1
constexpr std::u16string_view extension_characters = u"\f^{}\\[~]|€";
constexpr std::string_view extension_septets = "\x0A\x14\x28\x29\x2F\x3C\x3D\x3E\x40\x65";

constexpr char32_t first_supplementary = 0x10000;
constexpr char16_t high_surrogates = 0xD800;
constexpr char16_t low_surrogates = 0xDC00;

constexpr bool is_low_surrogate(char16_t unit) {
    return (unit & 0xFC00) == low_surrogates;
}

// RFC 3629 3
std::string utf8_of(char32_t point) {
    constexpr unsigned lead_marks[] = {0x00, 0xC0, 0xE0, 0xF0};
    int trailing = point < 0x80 ? 0 : point < 0x800 ? 1 : point < first_supplementary ? 2 : 3;
    std::string bytes(1, static_cast<char>(lead_marks[trailing] | point >> 6 * trailing));
    while (trailing-- > 0)
        bytes += static_cast<char>(0x80 | (point >> 6 * trailing & 0x3F));
    return bytes;
}

// Regroups a stream of bits, least significant first (TS 23.038 6.1.2.1), to whole groups.
std::string regroup(std::string_view groups, int from_bits, int to_bits) {
    std::string regrouped;
    unsigned pending = 0;
    int pending_bits = 0;
    for (const char group : groups) {
        pending |= static_cast<unsigned>(static_cast<std::uint8_t>(group)) << pending_bits;
        for (pending_bits += from_bits; pending_bits >= to_bits; pending_bits -= to_bits) {
            regrouped += static_cast<char>(pending & ((1U << to_bits) - 1));
            pending >>= to_bits;
        }
    }
    return regrouped;
}

} // namespace

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[at++]);
        const int length = std::countl_one(lead);
        char32_t point = lead & 0x7F >> length;
        for (int i = 1; i < length && at < text.size(); ++i)
            point = point << 6 | (text[at++] & 0x3F);
        if (point >= first_supplementary) {
            units += static_cast<char16_t>(high_surrogates + ((point - first_supplementary) >> 10));
            point = low_surrogates + (point & 0x3FF);
        }
        units += static_cast<char16_t>(point);
    }
    // Only a well-formed text comes back as it was.
    return utf16_to_utf8(units) == text ? std::optional(units) : std::nullopt;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t point = text[at];
        if (is_high_surrogate(text[at]) && at + 1 < text.size() && is_low_surrogate(text[at + 1]))
            point = first_supplementary + ((point - high_surrogates) << 10) + (text[++at] - low_surrogates);
        else if (is_high_surrogate(text[at]) || is_low_surrogate(text[at]))
            return std::nullopt;
        bytes += utf8_of(point);
    }
    return bytes;
}

std::optional<std::string> to_septets(std::u16string_view text) {
    std::string septets;
    for (const char16_t character : text) {
        if (const auto code = default_alphabet.find(character); code != text.npos && code != escape_septet)
            septets += static_cast<char>(code);
        else if (const auto index = extension_characters.find(character); index != text.npos)
            septets += {escape_septet, extension_septets[index]};
        else
            return std::nullopt;
    }
    return septets;
}

std::u16string from_septets(std::string_view septets) {
    std::u16string text;
    bool escaped = false;
    for (const char septet : septets) {
        const auto index = escaped ? extension_septets.find(septet) : septets.npos;
        escaped = septet == escape_septet;
        if (!escaped)
            text += index != septets.npos ? extension_characters[index] : default_alphabet[septet];
    }
    return text;
}

// One more septet of zeros fills the last octet, and never makes another.
std::string pack_septets(std::string_view septets) {
    return regroup(std::string(septets) + '\0', 7, 8);
}

std::string unpack_septets(std::string_view octets) {
    return regroup(octets, 8, 7);
}

} // namespace sim
