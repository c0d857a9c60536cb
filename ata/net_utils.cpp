#include "net_utils.h"

#include "ifi.h"
#include "log.h"

#include "board/text.h"

#include <cctype>
#include <charconv>

namespace ata {
namespace {

int switch_on(int sock, int option) {
    return board::set_socket_option(sock, SOL_SOCKET, option, 1);
}

// Takes a decimal number that fits its type off the front of a text.
template <class Number>
std::optional<Number> take_number(std::string_view& text) {
    Number number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    text.remove_prefix(end - text.data());
    return error == std::errc{} ? std::optional(number) : std::nullopt;
}

std::optional<board::sock_address> parse_ipv4_port(std::string_view text) {
    if (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);

    std::uint32_t ip = 0;
    for (const std::string_view separator : {"", ".", ".", "."}) {
        const auto part =
            board::consume_prefix(text, separator) ? take_number<std::uint8_t>(text) : std::nullopt;
        if (!part)
            return std::nullopt;
        ip = ip << 8 | *part;
    }
    const auto port = board::consume_prefix(text, ":") ? take_number<std::uint16_t>(text) : 0;
    return port ? std::optional(board::sock_address::ipv4(htonl(ip), *port)) : std::nullopt;
}

} // namespace

board::unique_fd socket_init(std::uint16_t port) {
    board::unique_fd sock = board::open_socket(AF_INET, SOCK_DGRAM);
    if (!sock || switch_on(sock.get(), SO_REUSEADDR) < 0 || board::bind_to_port(sock.get(), port) < 0) {
        LOG_SYS_ERROR();
        return {};
    }
    return sock;
}

std::optional<board::sock_address> sock_aton(std::string_view text) {
    return parse_ipv4_port(text);
}

ssize_t broadcast(int sock, std::string_view data, std::uint16_t port) {
    if (switch_on(sock, SO_BROADCAST) < 0) {
        LOG_SYS_ERROR();
        return -1;
    }
    const auto interfaces = get_ifi_infos(sock, IFI_BROADCAST);
    if (interfaces.empty())
        LOG_FAILED();

    ssize_t sent = -1;
    for (const ifi_info& interface : interfaces) {
        if (!interface.broadcast_addr)
            continue;
        sent = board::send_to(sock, data, board::sock_address::ipv4(*interface.broadcast_addr, port));
        if (sent < 0) {
            LOG_SYS_ERROR();
            break;
        }
    }
    return sent;
}

} // namespace ata
