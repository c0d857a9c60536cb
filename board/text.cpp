/*
 * Compares, trims, cuts and parses short texts. The views that trim, cut and split give back point
 * into the caller's characters, which must outlive them, while to_upper and without_controls build
 * strings of their own. Finding nothing is an ordinary result: false, an empty view, an absent
 * tail or 0.
 */
#include "text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace board {
namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool is_decimal(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

bool iequals(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return upper(x) == upper(y); });
}

bool istarts_with(std::string_view text, std::string_view prefix) {
    // substr stops at the end of a short text, so the lengths then differ and the comparison
    // fails.
    return iequals(text.substr(0, prefix.size()), prefix);
}

std::string to_upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

std::string without_controls(std::string_view text) {
    std::string result(text);
    std::erase_if(result, is_control);
    return result;
}

std::string_view trim(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool consume_prefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

cut_text cut(std::string_view text, char separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        return {text, std::nullopt};
    // Only the first separator counts: "a:b:c" gives "a" and "b:c", and "a:" gives a tail that is
    // present but empty.
    return {text.substr(0, at), text.substr(at + 1)};
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    for (auto start = text.find_first_not_of(separators); start != std::string_view::npos;) {
        const auto end = text.find_first_of(separators, start);
        // After the last piece `end` is npos; substr clips the huge length, and the next search
        // from npos ends the loop.
        pieces.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(separators, end);
    }
    return pieces;
}

int to_int(std::string_view text, int base) {
    // strtoll needs a terminating zero, which a view may lack, hence the copy. 5000000000 fits
    // here and is then clamped to INT_MAX.
    const long long number = std::strtoll(std::string(text).c_str(), nullptr, base);
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

} // namespace board
