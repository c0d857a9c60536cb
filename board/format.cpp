/*
 * Renders printf-like formats into a string or a line_buffer. render_to copies the plain text up
 * to each '%', splits off the layout and the conversion letter, and has append_laid_out cut and
 * pad the value. Arguments are taken in order without a check of their number or kind, so the
 * format must match them; "%%" and "%m" take none.
 */
#include "format.h"

#include "text.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace board::format_detail {
namespace {

// What stands between a '%' and its conversion letter.
struct layout {
    // From "-8" comes left alignment in a width of 8, from "05" a fill of zeros in a width of 5.
    explicit layout(std::string_view text)
        : left(text.starts_with('-')), fill(text.starts_with('0') ? '0' : ' '),
          width(static_cast<std::size_t>(to_int(text.substr(left ? 1 : 0)))) {
        if (const auto dot = text.find('.'); dot != std::string_view::npos)
            precision = static_cast<std::size_t>(to_int(text.substr(dot + 1)));
    }

    bool left;
    char fill;
    std::size_t width;
    // npos, when no precision is given, keeps the whole text.
    std::size_t precision = std::string_view::npos;
};

template <class Out>
void append_laid_out(Out& out, std::string_view text, std::string_view layout_text) {
    // The usual case, and the log makes it a frequent one.
    if (layout_text.empty()) {
        out.append(text);
        return;
    }
    const layout how(layout_text);
    text = text.substr(0, how.precision);
    // The sizes are unsigned, so a text wider than the field must not reach the subtraction.
    const std::size_t padding = how.width > text.size() ? how.width - text.size() : 0;
    // The sign goes before the zeros: -42 under "%05d" has a padding of 2 and becomes "-0042".
    if (how.fill == '0' && consume_prefix(text, "-"))
        out.push_back('-');
    if (how.left) {
        out.append(text);
        out.append(padding, ' ');
    } else {
        out.append(padding, how.fill);
        out.append(text);
    }
}

// Room for the digits of any 64-bit number in any base from 10 up.
using digits = char[24];

template <class Number>
std::string_view digits_of(digits& room, Number number, int base) {
    // The result points into `room`, which must outlive it.
    return {room, std::to_chars(room, std::end(room), number, base).ptr};
}

std::string_view number_text(digits& room, char conversion, const argument& value) {
    switch (conversion) {
    case 'c':
        room[0] = static_cast<char>(value.number);
        return {room, 1};
    case 'u':
        return digits_of(room, value.bits, 10);
    case 'x':
        return digits_of(room, value.bits, 16);
    case 'X': {
        const std::string_view text = digits_of(room, value.bits, 16);
        // to_chars writes small letters. They are changed in `room`, which `text` views.
        for (std::size_t at = 0; at < text.size(); ++at)
            if (room[at] >= 'a' && room[at] <= 'f')
                room[at] = static_cast<char>(room[at] - 'a' + 'A');
        return text;
    }
    // Any other letter, 'd' included, prints value.number in decimal.
    default:
        return digits_of(room, value.number, 10);
    }
}

// A number seldom needs much more room than its conversion.
std::size_t likely_size(std::string_view format, std::initializer_list<argument> arguments) {
    std::size_t size = format.size();
    for (const argument& each : arguments)
        size += each.text.size();
    return size;
}

void reserve(std::string& out, std::string_view format, std::initializer_list<argument> arguments) {
    out.reserve(out.size() + likely_size(format, arguments));
}

// Lets render_to treat both outputs alike; a line_buffer starts in its fixed room.
void reserve(line_buffer&, std::string_view, std::initializer_list<argument>) {}

template <class Out>
void render_to(Out& out, std::string_view format, std::initializer_list<argument> arguments) {
    // Kept from the start, because appending may allocate and change errno before a "%m" is
    // reached.
    const int error = errno;
    const argument* next = arguments.begin();
    reserve(out, format, arguments);
    for (auto at = format.find('%'); at != std::string_view::npos; at = format.find('%')) {
        // A conversion letter must follow each '%'. In "id %05d" the '%' is at 3 and the letter at
        // 6, which leaves "05" as the layout.
        const auto letter = format.find_first_not_of("-.0123456789", at + 1);
        const auto how = format.substr(at + 1, letter - at - 1);
        out.append(format.substr(0, at));
        if (format[letter] == '%') {
            out.push_back('%');
        } else if (format[letter] == 'm') {
            out.append(std::string_view(std::strerror(error)));
        } else if (format[letter] == 's') {
            append_laid_out(out, (next++)->text, how);
        } else {
            digits room;
            // The precision is cut off for numbers, where it would drop digits: 12345 under "%.2d"
            // would come out as "12".
            append_laid_out(out, number_text(room, format[letter], *next++), cut(how, '.').head);
        }
        format.remove_prefix(letter + 1);
    }
    out.append(format);
    errno = error;
}

} // namespace

void render(std::string& out, std::string_view format, std::initializer_list<argument> arguments) {
    render_to(out, format, arguments);
}

void render(line_buffer& out, std::string_view format, std::initializer_list<argument> arguments) {
    render_to(out, format, arguments);
}

} // namespace board::format_detail

namespace board {

void line_buffer::append_spilled(std::string_view text) {
    // Only the first spill copies the fixed part; repeating that would overwrite what the heap has
    // gained since.
    if (!spilled_)
        heap_.assign(fixed_, size_);
    spilled_ = true;
    heap_.append(text);
}

} // namespace board
