#include "str_utils.h"

#include "board/text.h"

namespace ata {

std::string_view chop(std::string_view text) {
    return board::trim(text, " \t\n\v\f\r");
}

std::uint32_t r5_hash(std::string_view text, std::size_t count) {
    std::uint32_t hash = 0;
    for (const char byte : text.substr(0, count)) {
        const auto c = static_cast<std::int8_t>(byte);
        hash = (hash + static_cast<std::uint32_t>(c * 16 + (c >> 4))) * 11;
    }
    return hash;
}

int qnstrcmp(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size())
        return static_cast<int>(size) - static_cast<int>(b.size());
    if (size == 0 || a.front() != b.front() || a.back() != b.back() || a[size / 2] != b[size / 2])
        return -1;
    return a.compare(b);
}

std::size_t strlen16bit(const char16_t* text) {
    return std::u16string_view(text).size();
}

std::u16string& strcpy16bit(std::u16string& destination, const char16_t* source) {
    return destination = source;
}

int strcmp16bit(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a - *b;
}

std::u16string strdup16bit(const char16_t* text) {
    return text;
}

std::u16string strto16bit(std::string_view text) {
    std::u16string units;
    for (const char byte : text)
        units += static_cast<unsigned char>(byte);
    return units;
}

} // namespace ata
