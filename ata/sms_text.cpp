#include "sms_text.h"

#include "log.h"

#include <algorithm>

namespace ata {
namespace {

constexpr std::size_t max_septets = 160;
constexpr std::uint8_t escape = 0x1B;

// TS 23.038 6.2.1. An escape that leads nowhere shows as a blank.
constexpr std::u16string_view default_alphabet = u"@£$¥èéùìòÇ\nØø\rÅå"
                                                 u"Δ_ΦΓΛΩΠΨΣΘΞ ÆæßÉ"
                                                 u" !\"#¤%&'()*+,-./"
                                                 u"0123456789:;<=>?"
                                                 u"¡ABCDEFGHIJKLMNO"
                                                 u"PQRSTUVWXYZÄÖÑÜ§"
                                                 u"¿abcdefghijklmno"
                                                 u"pqrstuvwxyzäöñüà";
static_assert(default_alphabet.size() == 128);

// TS 23.038 6.2.1.1: what a septet means after the escape.
constexpr struct {
    std::uint8_t septet;
    char16_t character;
} extension_table[] = {{0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
                       {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'€'}};

constexpr char32_t high_surrogates = 0xD800;
constexpr char32_t low_surrogates = 0xDC00;
constexpr char32_t replacement_character = 0xFFFD;
constexpr char32_t first_paired = 0x10000;
constexpr char32_t last_character = 0x10FFFF;

constexpr bool is_high_surrogate(char32_t unit) {
    return unit >> 10 == high_surrogates >> 10;
}

constexpr bool is_low_surrogate(char32_t unit) {
    return unit >> 10 == low_surrogates >> 10;
}

constexpr bool is_surrogate(char32_t unit) {
    return is_high_surrogate(unit) || is_low_surrogate(unit);
}

// RFC 3629, indexed by the number of continuation bytes.
constexpr struct {
    std::uint8_t lead_mask;
    std::uint8_t lead_mark;
    char32_t least;
} utf8_forms[] = {{0x80, 0x00, 0}, {0xE0, 0xC0, 0x80}, {0xF0, 0xE0, 0x800}, {0xF8, 0xF0, first_paired}};

// Takes the first character off a text that is not empty.
std::optional<char32_t> take_utf8(std::string_view& text) {
    const auto lead = static_cast<std::uint8_t>(text.front());
    const auto* form = std::ranges::find_if(
        utf8_forms, [&](const auto& each) { return (lead & each.lead_mask) == each.lead_mark; });
    if (form == std::end(utf8_forms)) {
        LOG_INFO("convert fail 0xF0 0xE0\n");
        return std::nullopt;
    }

    const auto following = static_cast<std::size_t>(form - utf8_forms);
    const std::string_view rest = text.substr(1, following);
    char32_t character = lead & ~form->lead_mask;
    for (const char byte : rest)
        character = character << 6 | (byte & 0x3F);

    if (rest.size() < following || !std::ranges::all_of(rest, is_utf8_continuation) ||
        character < form->least || character > last_character || is_surrogate(character)) {
        LOG_INFO("convert fail SEQ\n");
        return std::nullopt;
    }
    text.remove_prefix(1 + following);
    return character;
}

void append_utf8(std::string& text, char32_t character) {
    std::size_t following = std::size(utf8_forms) - 1;
    while (character < utf8_forms[following].least)
        --following;
    text += static_cast<char>(utf8_forms[following].lead_mark | character >> (6 * following));
    while (following-- > 0)
        text += static_cast<char>(0x80 | (character >> (6 * following) & 0x3F));
}

void append_unit(octets& data, char32_t unit) {
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
    data.push_back(static_cast<std::uint8_t>(unit));
}

// Septets are packed from the low bit of the first octet upwards (TS 23.038 6.1.2.1.1).
void append_septet(user_data& packed, std::size_t septet) {
    const std::size_t used = packed.length++ * 7 % 8;
    if (used > 0)
        packed.data.back() |= static_cast<std::uint8_t>(septet << used);
    if (used != 1)
        packed.data.push_back(static_cast<std::uint8_t>(septet >> (8 - used) % 8));
}

std::uint8_t septet_at(octet_view packed, std::size_t index) {
    const std::size_t octet = index * 7 / 8;
    const std::size_t shift = index * 7 % 8;
    const unsigned next = shift > 1 ? packed[octet + 1] : 0;
    return (next << 8 | packed[octet]) >> shift & 0x7F;
}

char16_t extended_character(std::uint8_t septet) {
    for (const auto& row : extension_table)
        if (row.septet == septet)
            return row.character;
    return default_alphabet[septet];
}

} // namespace

std::optional<user_data> utf8toucs2(std::string_view text) {
    user_data units;
    while (!text.empty() && units.data.size() < MAX_USER_DATA) {
        const auto character = take_utf8(text);
        if (!character)
            return std::nullopt;
        if (*character < first_paired) {
            append_unit(units.data, *character);
            continue;
        }
        if (units.data.size() + 4 > MAX_USER_DATA)
            break;
        append_unit(units.data, high_surrogates | (*character - first_paired) >> 10);
        append_unit(units.data, low_surrogates | (*character & 0x3FF));
    }
    units.length = units.data.size();
    return units;
}

std::optional<user_data> asciitobit7(std::string_view text) {
    user_data packed{.coding = sms_coding::bit7};
    for (std::string_view rest = text; !rest.empty() && packed.length < max_septets;) {
        const auto character = take_utf8(rest);
        if (!character)
            return std::nullopt;
        // From the end, to find the real blank and not the escape.
        const std::size_t septet = default_alphabet.rfind(static_cast<char16_t>(*character));
        if (*character >= first_paired || septet == std::u16string_view::npos)
            return utf8toucs2(text);
        append_septet(packed, septet);
    }
    return packed;
}

std::string ucs2toutf8(octet_view units) {
    const std::size_t count = units.size() / 2;
    const auto unit_at = [&](std::size_t i) -> char32_t { return units[2 * i] << 8 | units[2 * i + 1]; };

    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t character = unit_at(i);
        if (is_high_surrogate(character) && i + 1 < count && is_low_surrogate(unit_at(i + 1)))
            character = first_paired + ((character - high_surrogates) << 10 | (unit_at(++i) & 0x3FF));
        // A zero would end the text for whoever reads it next.
        if (character != 0)
            append_utf8(text, is_surrogate(character) ? replacement_character : character);
    }
    return text;
}

std::string bit7toascii(octet_view packed, std::size_t first, std::size_t end) {
    end = std::min(end, packed.size() * 8 / 7);
    std::string text;
    for (std::size_t i = first; i < end; ++i) {
        const std::uint8_t septet = septet_at(packed, i);
        if (septet == escape && i + 1 < end)
            append_utf8(text, extended_character(septet_at(packed, ++i)));
        else
            append_utf8(text, default_alphabet[septet]);
    }
    return text;
}

} // namespace ata
