#include "format.h"

#include "text.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace board::format_detail {
namespace {

// What stands between a '%' and its conversion letter.
struct layout {
    explicit layout(std::string_view text)
        : left(text.starts_with('-')), fill(text.starts_with('0') ? '0' : ' '),
          width(static_cast<std::size_t>(to_int(text.substr(left ? 1 : 0)))) {
        if (const auto dot = text.find('.'); dot != std::string_view::npos)
            precision = static_cast<std::size_t>(to_int(text.substr(dot + 1)));
    }

    bool left;
    char fill;
    std::size_t width;
    std::size_t precision = std::string_view::npos;
};

void append_laid_out(std::string& out, std::string_view text, std::string_view layout_text) {
    // The usual case, and the log makes it a frequent one.
    if (layout_text.empty()) {
        out.append(text);
        return;
    }
    const layout how(layout_text);
    text = text.substr(0, how.precision);
    const std::size_t padding = how.width > text.size() ? how.width - text.size() : 0;
    if (how.fill == '0' && consume_prefix(text, "-"))
        out += '-';
    if (how.left)
        out.append(text).append(padding, ' ');
    else
        out.append(padding, how.fill).append(text);
}

template <class Number>
std::string digits_of(Number number, int base) {
    char digits[24];
    return {digits, std::to_chars(digits, std::end(digits), number, base).ptr};
}

std::string number_text(char conversion, const argument& value) {
    switch (conversion) {
    case 'c':
        return {static_cast<char>(value.number)};
    case 'u':
        return digits_of(value.bits, 10);
    case 'x':
        return digits_of(value.bits, 16);
    case 'X':
        return to_upper(digits_of(value.bits, 16));
    default:
        return digits_of(value.number, 10);
    }
}

// A number seldom needs much more room than its conversion.
std::size_t likely_size(std::string_view format, std::initializer_list<argument> arguments) {
    std::size_t size = format.size();
    for (const argument& each : arguments)
        size += each.text.size();
    return size;
}

} // namespace

std::string render(std::string_view format, std::initializer_list<argument> arguments) {
    const int error = errno;
    const argument* next = arguments.begin();
    std::string out;
    out.reserve(likely_size(format, arguments));
    for (auto at = format.find('%'); at != std::string_view::npos; at = format.find('%')) {
        const auto letter = format.find_first_not_of("-.0123456789", at + 1);
        const auto how = format.substr(at + 1, letter - at - 1);
        out.append(format.substr(0, at));
        if (format[letter] == '%')
            out += '%';
        else if (format[letter] == 'm')
            out += std::strerror(error);
        else if (format[letter] == 's')
            append_laid_out(out, (next++)->text, how);
        else
            append_laid_out(out, number_text(format[letter], *next++), cut(how, '.').head);
        format.remove_prefix(letter + 1);
    }
    out.append(format);
    errno = error;
    return out;
}

} // namespace board::format_detail
