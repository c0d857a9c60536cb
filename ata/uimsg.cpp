#include "uimsg.h"

#include "log.h"

#include "board/text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ata {
namespace {

constexpr std::size_t max_datagram = 512;
constexpr std::size_t max_type = 31;
constexpr std::size_t max_headers = 16;
constexpr std::size_t max_name = 32;
constexpr std::size_t max_value = 128;

// Takes the next line off the datagram. Its end reads as empty lines.
std::string_view conn_readline(std::string_view& rest) {
    auto [line, tail] = board::cut(rest, '\n');
    rest = tail.value_or("");
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// The letters, digits and `marks` that a line begins with.
std::string_view leading_word(std::string_view line, std::string_view marks, std::size_t limit) {
    const auto end = std::ranges::find_if_not(line, [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || marks.find(c) != marks.npos;
    });
    return line.substr(0, std::min<std::size_t>(end - line.begin(), limit));
}

// Two characters stand between name and value, and one of them being right is enough: the server's own
// "action:Ack" has no blank.
std::optional<uimsg_header> parse_attr(std::string_view line) {
    const std::string_view name = leading_word(line, " -_", max_name);
    const std::string_view separator = line.substr(name.size(), 2);
    if (!separator.starts_with(':') && !(separator.size() == 2 && separator.back() == ' '))
        return std::nullopt;
    return uimsg_header{std::string(name),
                        std::string(line.substr(name.size() + separator.size(), max_value))};
}

bool read_headers(std::string_view& rest, uimsg& message) {
    while (message.headers.size() < max_headers) {
        const std::string_view line = conn_readline(rest);
        LOG_INFO("header line: \"%s\"", line);
        if (line.empty())
            break;
        const auto header = parse_attr(line);
        if (!header) {
            LOG_INFO("invalid attribute line: %s", line);
            return false;
        }
        if (board::iequals(header->name, "Content-Length"))
            message.content_length = board::to_int(header->value);
        message.headers.push_back(*header);
    }
    return true;
}

void add_type_line(std::string& message, std::string_view type) {
    message += strformat("%s %s ui/1.0\n", type, type);
}

void add_endofmsg(std::string& message) {
    message += "\n\n";
}

} // namespace

std::optional<uimsg> parse_uimsg(std::string_view datagram) {
    const std::string_view line = conn_readline(datagram);
    if (line.empty())
        return std::nullopt;
    LOG_INFO("msg line: \"%s\"", line);

    uimsg message{.type = std::string(leading_word(line, "-_", max_type)),
                  .versioned = line.ends_with(" ui/1.0")};
    if (!read_headers(datagram, message))
        return std::nullopt;
    if (message.content_length > 0) {
        message.body = datagram.substr(0, message.content_length);
        LOG_INFO("\n%s", message.body);
    }
    return message;
}

std::optional<uimsg> receive_and_parse_uimsg(int sock, board::sock_address& source) {
    std::array<char, max_datagram> rx_buf;
    const ssize_t rx_len = board::receive_from(sock, rx_buf.data(), rx_buf.size(), source);
    if (rx_len < 0) {
        LOG_SYS_ERROR();
        return std::nullopt;
    }
    return parse_uimsg({rx_buf.data(), static_cast<std::size_t>(rx_len)});
}

std::string pack_event(std::string_view type, std::string_view headers) {
    std::string message;
    add_type_line(message, type);
    message += headers;
    add_endofmsg(message);
    return message;
}

void add_content_len(std::string& message, int length) {
    message += strformat("Content-Length: %d\n", length);
}

} // namespace ata
