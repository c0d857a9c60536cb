#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ata {

// The text without the white space at its ends.
std::string_view chop(std::string_view text);

// The R5 hash of the first `count` characters.
std::uint32_t r5_hash(std::string_view text, std::size_t count);

// 0 for equal texts. It looks at their lengths, ends and middles first, so it gives no order to sort by.
int qnstrcmp(std::string_view a, std::string_view b);

// Texts of 16-bit units that a zero unit ends.
std::size_t strlen16bit(const char16_t* text);
std::u16string& strcpy16bit(std::u16string& destination, const char16_t* source);
int strcmp16bit(const char16_t* a, const char16_t* b);
std::u16string strdup16bit(const char16_t* text);
// Every byte becomes one unit.
std::u16string strto16bit(std::string_view text);

} // namespace ata
