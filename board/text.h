#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text operations, all on ASCII and independent of the locale.

namespace board {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_control(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A C library's text, null being empty.
constexpr std::string_view view(const char* text) {
    return text ? text : "";
}

// Whether the text is one or more digits, and nothing else.
bool is_decimal(std::string_view text);

// Comparisons that ignore case.
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view text, std::string_view prefix);

std::string to_upper(std::string_view text);
std::string without_controls(std::string_view text);
std::string_view trim(std::string_view text, std::string_view blanks = " \t\r\n");

// Takes `prefix` off the front of `text` when it is there.
bool consume_prefix(std::string_view& text, std::string_view prefix);

// A text cut at the first separator; `tail` is absent when there is none.
struct cut_text {
    std::string_view head;
    std::optional<std::string_view> tail;
};
cut_text cut(std::string_view text, char separator);

// The non-empty pieces between any of the separators.
std::vector<std::string_view> split(std::string_view text, std::string_view separators);

// The number that the text begins with, read as strtol does (base 0: "0x" is hexadecimal, a leading 0
// octal); 0 when there is none. What does not fit saturates.
int to_int(std::string_view text, int base = 10);

} // namespace board
