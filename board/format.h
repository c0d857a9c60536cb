#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// printf's notation without its hazards: strformat("%s:%d", host, port). "%s" takes any kind of text
// (null and absent print as "(null)"), the integer conversions take any integer or enumerator without a
// length modifier, and a format that does not fit its arguments does not compile.
// Conversions: d i u x X c s m %, with the flags '0' and '-', a width, and a precision for texts.

namespace board {
namespace format_detail {

template <class T>
constexpr bool is_number = std::is_integral_v<T> || std::is_enum_v<T>;

struct argument {
    template <class T, std::enable_if_t<is_number<T>, int> = 0>
    argument(T value)
        : number(static_cast<std::int64_t>(value)),
          bits(sizeof value > 4 ? static_cast<std::uint64_t>(value) : static_cast<std::uint32_t>(value)) {}
    argument(const char* value) : text(value ? value : "(null)") {}
    argument(std::string_view value) : text(value) {}
    argument(const std::string& value) : text(value) {}
    argument(const std::optional<std::string>& value) : text(value ? std::string_view(*value) : "(null)") {}

    std::int64_t number = 0;
    std::uint64_t bits = 0;
    std::string_view text;
};

// Not constexpr: reaching it while a format is checked is the compile error.
void format_does_not_fit_its_arguments();

constexpr void check(std::string_view format, std::initializer_list<bool> numbers) {
    const bool* next = numbers.begin();
    for (auto at = format.find('%'); at != std::string_view::npos; at = format.find('%', at + 1)) {
        at = format.find_first_not_of("-.0123456789", at + 1);
        const char conversion = format.at(at);
        if (conversion == '%' || conversion == 'm')
            continue;
        if (next == numbers.end() ||
            std::string_view(*next++ ? "diuxXc" : "s").find(conversion) == format.npos)
            format_does_not_fit_its_arguments();
    }
    if (next != numbers.end())
        format_does_not_fit_its_arguments();
}

template <class... Args>
struct checked_format {
    consteval checked_format(const char* format) : text(format) { check(text, {is_number<Args>...}); }
    std::string_view text;
};

} // namespace format_detail

// A text that is built in a fixed buffer, and moves to the heap only when it outgrows it. It is meant for a
// line that is written at once.
class line_buffer {
public:
    line_buffer() = default;
    line_buffer(const line_buffer&) = delete;
    line_buffer& operator=(const line_buffer&) = delete;

    void append(std::string_view text) {
        if (!spilled_ && text.size() <= fixed_size - size_) {
            text.copy(fixed_ + size_, text.size());
            size_ += text.size();
        } else {
            append_spilled(text);
        }
    }
    void append(std::size_t count, char character) {
        if (!spilled_ && count <= fixed_size - size_) {
            std::fill_n(fixed_ + size_, count, character);
            size_ += count;
        } else {
            append_spilled(std::string(count, character));
        }
    }
    void push_back(char character) { append(1, character); }
    std::string_view view() const {
        return spilled_ ? std::string_view(heap_) : std::string_view(fixed_, size_);
    }

private:
    static constexpr std::size_t fixed_size = 1024;

    void append_spilled(std::string_view text);

    char fixed_[fixed_size];
    std::size_t size_ = 0;
    bool spilled_ = false;
    std::string heap_;
};

namespace format_detail {

// Appends the formatted text: `out` is a std::string or a line_buffer.
void render(std::string& out, std::string_view format, std::initializer_list<argument> arguments);
void render(line_buffer& out, std::string_view format, std::initializer_list<argument> arguments);

} // namespace format_detail

// The format parameter of a function that passes its arguments on to strformat.
template <class... Args>
using format_for = format_detail::checked_format<std::type_identity_t<Args>...>;

template <class... Args>
std::string strformat(format_for<Args...> format, const Args&... args) {
    std::string out;
    format_detail::render(out, format.text, {format_detail::argument(args)...});
    return out;
}

// The same, appended to a text or a line_buffer.
template <class Out, class... Args>
void strformat_to(Out& out, format_for<Args...> format, const Args&... args) {
    format_detail::render(out, format.text, {format_detail::argument(args)...});
}

} // namespace board
