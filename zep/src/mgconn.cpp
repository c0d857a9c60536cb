#include "mgconn.h"

#include "log.h"
#include "mgproto.h"

#include "board/posix.h"
#include "board/text.h"

#include <sys/time.h>

#include <algorithm>

namespace zep {
namespace {

using std::chrono::milliseconds;

constexpr int MG_DEFAULT_PORT = 6221;
constexpr int LINGER_SECONDS = 5;
constexpr std::size_t LENGTH_SIZE = 2;

// The send timeout also bounds connect().
bool connect_within(int fd, const board::sock_address& address, milliseconds timeout) {
    const timeval limit{.tv_sec = static_cast<time_t>(timeout.count() / 1000),
                        .tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    if (fd >= 0 && board::set_socket_option(fd, SOL_SOCKET, SO_SNDTIMEO, limit) == 0 &&
        board::set_socket_option(fd, SOL_SOCKET, SO_RCVTIMEO, limit) == 0 &&
        board::connect_to(fd, address) == 0)
        return true;
    LOG_VALUES(RED("Error:%m"));
    return false;
}

board::unique_fd unix_connect(std::string_view path, milliseconds timeout) {
    const auto address = board::sock_address::local(path);
    if (!address) {
        LOG_VALUES(RED("Error:%m"));
        return {};
    }
    board::unique_fd fd = board::open_blocking_socket(AF_UNIX, SOCK_STREAM);
    return connect_within(fd.get(), *address, timeout) ? std::move(fd) : board::unique_fd();
}

board::unique_fd tcp_connect(const board::sock_address& address, milliseconds timeout) {
    board::unique_fd fd = board::open_blocking_socket(AF_INET, SOCK_STREAM);
    if (fd)
        board::set_socket_option(fd.get(), SOL_SOCKET, SO_LINGER,
                                 linger{.l_onoff = 1, .l_linger = LINGER_SECONDS});
    if (connect_within(fd.get(), address, timeout))
        return fd;
    LOG_VALUES("close %d", fd.get());
    return {};
}

// Exactly four decimal numbers: inet_aton would also take fewer, and read "010" as octal.
std::optional<in_addr_t> parse_dotted_quad(std::string_view text) {
    const auto octets = board::split(text, ".");
    if (octets.size() != 4 || std::ranges::count(text, '.') != 3)
        return std::nullopt;
    std::uint32_t ip = 0;
    for (const auto octet : octets) {
        if (!board::is_decimal(octet) || board::to_int(octet) > UINT8_MAX)
            return std::nullopt;
        ip = ip << 8 | board::to_int(octet);
    }
    return htonl(ip);
}

board::unique_fd mg_connect_tcp(std::string_view address, milliseconds timeout) {
    const auto [host, port_text] = board::cut(address, ':');
    const auto ip = parse_dotted_quad(host);
    const int port = port_text ? board::to_int(*port_text) : MG_DEFAULT_PORT;
    if (!ip || port < 0 || port > UINT16_MAX)
        return {};
    return tcp_connect(board::sock_address::ipv4(*ip, port), timeout);
}

std::optional<std::string> receive_exactly(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    if (size > 0 && board::retry_on_eintr([&] { return ::recv(fd, bytes.data(), size, MSG_WAITALL); }) !=
                        static_cast<ssize_t>(size))
        return std::nullopt;
    return bytes;
}

} // namespace

board::unique_fd mg_connect(std::string_view address, milliseconds timeout) {
    if (board::consume_prefix(address, "unix:"))
        return unix_connect(address, timeout);
    if (board::consume_prefix(address, "tcp:") || address.find('/') == std::string_view::npos)
        return mg_connect_tcp(address, timeout);
    return unix_connect(address, timeout);
}

// Length and payload leave together: apart, TCP would hold the payload back until the length is acknowledged.
int mgcli_send_packet(int fd, std::string_view payload) {
    const std::string packet = encode_number(payload.size(), LENGTH_SIZE).append(payload);
    if (payload.size() > UINT16_MAX || board::send_to(fd, packet) != std::ssize(packet))
        return -1;
    return static_cast<int>(payload.size());
}

std::optional<std::string> mgcli_recv_packet(int fd) {
    const std::string head = receive_exactly(fd, LENGTH_SIZE).value_or("");
    std::string_view input = head;
    const auto length = decode_number(input, LENGTH_SIZE);
    return length ? receive_exactly(fd, *length) : std::nullopt;
}

} // namespace zep
