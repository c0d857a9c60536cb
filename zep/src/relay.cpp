#include "relay.h"

#include "relay_wire.h"

#include "board/posix.h"

#include <sys/uio.h>

#include <array>

namespace zep {
namespace {

using namespace std::string_view_literals;

constexpr auto DATAGRAM_START = "\0\0\0\x01"sv;
constexpr auto KEEPALIVE_REQUEST = "\xDB\x00\0\x01\0\0\0\0\0\0"sv;
constexpr auto KEEPALIVE_ANSWER = "\xDB\x01\0\x01\0\0\0\0\0\0"sv;
constexpr int MAX_MISSED_KEEPALIVES = 6;
constexpr std::size_t SEND_PIECE_SIZE = 1024;
constexpr std::size_t CONTROL_READ_SIZE = 4096;

// Only the mark and the type, the first two bytes, tell a keep-alive.
bool is_like(std::string_view frame, std::string_view keepalive) {
    return frame.starts_with(keepalive.substr(0, 2));
}

bool carries_payload(const relay& handle, int type) {
    return handle.type == type && handle.state == RELAY_STATE_NEGOTIATED && !handle.listening;
}

void xor_payload(const relay& handle, std::span<char> payload) {
    if (!handle.encrypt)
        return;
    for (char& byte : payload)
        byte ^= static_cast<char>(handle.relay_key);
}

template <class Value, class Member>
int store_option(Member& member, const relay_option_value& value) {
    const Value* given = std::get_if<Value>(&value);
    if (!given)
        return EINVAL;
    member = *given;
    return 0;
}

int set_option(relay& handle, int option, const relay_option_value& value) {
    switch (option) {
    case RELAY_OPT_TIMEOUT:
        return store_option<int>(handle.timeout, value);
    case RELAY_OPT_RESERVED:
        return store_option<int>(handle.reserved, value);
    case RELAY_OPT_SERVER:
        if (const auto* address = std::get_if<board::sock_address>(&value);
            address && address->family() != AF_INET)
            return EINVAL;
        return store_option<board::sock_address>(handle.server_address, value);
    case RELAY_OPT_USER:
        return store_option<std::optional<std::string>>(handle.user, value);
    case RELAY_OPT_PASSWORD:
        return store_option<std::optional<std::string>>(handle.password, value);
    case RELAY_OPT_NEW_ENCRYPT:
        return store_option<int>(handle.encrypt, value);
    case RELAY_OPT_UDP_EXT1:
        return store_option<int>(handle.udp_extension, value);
    case RELAY_OPT_BIND_EXT1:
        return store_option<int>(handle.bind_extension, value);
    default:
        return EINVAL;
    }
}

// To the relay port; a TCP handle has none and sends on its connection.
ssize_t send_data(relay& handle, std::string_view bytes, int flags) {
    const ssize_t sent = board::retry_on_eintr([&] {
        return ::sendto(handle.data_socket.get(), bytes.data(), bytes.size(), flags | MSG_NOSIGNAL,
                        handle.relay_address.get(), handle.relay_address.size());
    });
    return sent < 0 ? relay_result(handle, errno) : sent;
}

int relay_keepalive_ack(relay& handle) {
    return send_data(handle, KEEPALIVE_ANSWER, 0) < 0 ? -1 : 0;
}

// A server with several addresses may answer from the one that we know it by.
bool is_from_relay(const relay& handle, const sockaddr_in& sender) {
    const in_addr_t ip = sender.sin_addr.s_addr;
    return ntohs(sender.sin_port) == handle.relay_address.port() &&
           (ip == handle.relay_address.ip() || ip == handle.server_address.ip());
}

// Deals with a datagram of the server that carries no payload; the error that stands for it.
int absorb_datagram(relay& handle, std::string_view header) {
    if (is_like(header, KEEPALIVE_REQUEST) && relay_keepalive_ack(handle) < 0)
        return handle.last_error;
    if (is_like(header, KEEPALIVE_ANSWER))
        handle.missed = 0;
    if (header[0] == KEEPALIVE_REQUEST[0])
        return EAGAIN;
    const std::uint8_t reported_error = board::read_u8(header, 1);
    return header[0] == 0 && reported_error != 0 ? reported_error : EDOM;
}

// From here on the keep-alives go out as datagrams only, and run out unless the server answers those.
void lose_control_connection(relay& handle) {
    RELAY_LOG_FAILED();
    handle.control_socket.reset();
}

void send_control(relay& handle, std::string_view frame) {
    if (!handle.control_socket)
        return;
    const ssize_t sent =
        ::send(handle.control_socket.get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent != std::ssize(frame))
        lose_control_connection(handle);
}

// One read, so that a server that never stops sending cannot hold up the loop.
void read_control(relay& handle) {
    std::array<char, CONTROL_READ_SIZE> buffer{};
    const ssize_t received = ::recv(handle.control_socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received == 0 || (received < 0 && errno != EAGAIN))
        lose_control_connection(handle);
    if (received <= 0)
        return;

    std::string& input = handle.control_input;
    for (input.append(buffer.data(), received); input.size() >= RELAY_HEADER_SIZE;
         input.erase(0, RELAY_HEADER_SIZE)) {
        if (is_like(input, KEEPALIVE_ANSWER)) {
            handle.missed = 0;
        } else if (is_like(input, KEEPALIVE_REQUEST)) {
            input[1] = KEEPALIVE_ANSWER[1];
            send_control(handle, input.substr(0, RELAY_HEADER_SIZE));
        }
    }
}

} // namespace

std::unique_ptr<relay> relay_socket(int family, int type, int protocol) {
    if (family != AF_INET)
        return nullptr;
    // A server's error report may read as EINTR, and a caller who then receives again must not hang.
    const int flags = SOCK_CLOEXEC | (type == SOCK_DGRAM ? SOCK_NONBLOCK : 0);
    board::unique_fd socket(::socket(family, type | flags, protocol));
    if (!socket)
        return nullptr;
    return std::make_unique<relay>(relay{.type = type, .data_socket = std::move(socket)});
}

int relay_setopt(relay& handle, int option, const relay_option_value& value) {
    return relay_result(handle, set_option(handle, option, value));
}

int relay_listen(relay& handle, int /*backlog*/) {
    if (handle.type != SOCK_STREAM || handle.state != RELAY_STATE_NEGOTIATED) {
        RELAY_LOG_FAILED();
        return relay_result(handle, EINVAL);
    }
    handle.listening = true;
    return 0;
}

std::optional<board::sock_address> relay_getsockname(relay& handle) {
    if (handle.state == RELAY_STATE_NEGOTIATED)
        return handle.public_address;
    handle.last_error = EINVAL;
    return std::nullopt;
}

ssize_t relay_sendto(relay& handle, std::string_view data, int flags,
                     const board::sock_address& destination) {
    if (!carries_payload(handle, SOCK_DGRAM))
        return relay_result(handle, ENOTTY);
    if (destination.family() != AF_INET)
        return relay_result(handle, EINVAL);
    std::string datagram(handle.channel_id.empty() ? DATAGRAM_START : handle.channel_id);
    datagram += relay_encode_address(destination);
    datagram += data;
    xor_payload(handle, std::span(datagram).subspan(RELAY_HEADER_SIZE));
    return send_data(handle, datagram, flags) < 0 ? -1 : std::ssize(data);
}

ssize_t relay_recvfrom(relay& handle, std::span<char> buffer, int flags, board::sock_address& source) {
    if (!carries_payload(handle, SOCK_DGRAM))
        return relay_result(handle, ENOTTY);
    std::string header(RELAY_HEADER_SIZE, '\0');
    sockaddr_in sender{};
    iovec parts[] = {{header.data(), header.size()}, {buffer.data(), buffer.size()}};
    msghdr message{
        .msg_name = &sender, .msg_namelen = sizeof sender, .msg_iov = parts, .msg_iovlen = std::size(parts)};
    const ssize_t received = ::recvmsg(handle.data_socket.get(), &message, flags & ~MSG_TRUNC);

    if (received < 0)
        return relay_result(handle, errno);
    if (!is_from_relay(handle, sender))
        return relay_result(handle, EAGAIN);
    if (received < std::ssize(header))
        return relay_result(handle, EDOM);
    if (!header.starts_with(DATAGRAM_START))
        return relay_result(handle, absorb_datagram(handle, header));

    const std::span payload = buffer.first(received - RELAY_HEADER_SIZE);
    xor_payload(handle, payload);
    source = relay_header_address(header);
    return std::ssize(payload);
}

ssize_t relay_send(relay& handle, std::string_view data, int flags) {
    if (!carries_payload(handle, SOCK_STREAM))
        return relay_result(handle, ENOTTY);
    ssize_t total = 0;
    while (total < std::ssize(data)) {
        std::string piece(data.substr(total, handle.encrypt ? SEND_PIECE_SIZE : data.size()));
        xor_payload(handle, piece);
        const ssize_t sent = send_data(handle, piece, flags);
        if (sent < 0)
            return total > 0 ? total : -1;
        total += sent;
        if (sent < std::ssize(piece))
            break;
    }
    return total;
}

ssize_t relay_recv(relay& handle, std::span<char> buffer, int flags) {
    if (!carries_payload(handle, SOCK_STREAM)) {
        board::sock_address source;
        return relay_recvfrom(handle, buffer, flags, source);
    }
    const ssize_t received =
        ::recv(handle.data_socket.get(), buffer.data(), buffer.size(), flags & ~MSG_TRUNC);
    if (received < 0)
        return relay_result(handle, errno);
    xor_payload(handle, buffer.first(received));
    return received;
}

int relay_keepalive(relay& handle) {
    if (handle.control_socket) {
        read_control(handle);
        send_control(handle, KEEPALIVE_REQUEST);
    }
    // A send buffer that is full for the moment only loses this one.
    if (send_data(handle, KEEPALIVE_REQUEST, 0) < 0 && handle.last_error != EAGAIN)
        return -1;
    if (handle.missed >= MAX_MISSED_KEEPALIVES)
        return relay_result(handle, ETIMEDOUT);
    ++handle.missed;
    return 0;
}

void _relay_close(relay& handle) {
    handle.data_socket.reset();
    handle.control_socket.reset();
}

} // namespace zep
