#pragma once

#include "board/net.h"
#include "board/unique_fd.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

// The client of a relay server. The protocol is SOCKS 5 (RFC 1928, RFC 1929) with a private authentication
// method, two extensions and a keep-alive.
//
// A failed operation gives -1 and leaves the reason, a system error or the server's reply code, for
// relay_get_last_error.

namespace zep {

enum relay_command : std::uint8_t {
    RELAY_CMD_CONNECT = 1,
    RELAY_CMD_BIND = 2,
    RELAY_CMD_UDP_ASSOCIATE = 3,
    RELAY_CMD_UDP_CHANNEL = 4, // UDP ASSOCIATE whose datagrams carry a channel id
};

enum relay_state { RELAY_STATE_CREATED = 0, RELAY_STATE_NEGOTIATED = 4 };

enum relay_option {
    RELAY_OPT_TIMEOUT = 1,     // seconds
    RELAY_OPT_RESERVED = 2,    // a number that is only stored
    RELAY_OPT_SERVER = 3,      // an IPv4 address
    RELAY_OPT_USER = 4,        // a text, or none
    RELAY_OPT_PASSWORD = 5,    // a text, or none
    RELAY_OPT_NEW_ENCRYPT = 6, // flag: offer RELAY_AUTH_VRN
    RELAY_OPT_UDP_EXT1 = 7,    // flag: associate with RELAY_CMD_UDP_CHANNEL
    RELAY_OPT_BIND_EXT1 = 8,   // flag: the server chooses the public port
};
using relay_option_value = std::variant<int, board::sock_address, std::optional<std::string>>;

struct relay {
    int type = SOCK_DGRAM;
    board::unique_fd data_socket;
    board::unique_fd control_socket; // UDP only: the TCP connection that keeps the association alive
    std::string control_input;       // the start of a keep-alive whose rest has not arrived
    std::string channel_id;          // 4 bytes after RELAY_CMD_UDP_CHANNEL, else empty
    int timeout = 20;                // seconds for each step of the negotiation; below 1, no limit
    int reserved = 0;
    relay_command command = RELAY_CMD_CONNECT;
    bool listening = false;
    board::sock_address server_address;
    std::optional<std::string> user;
    std::optional<std::string> password;
    int last_error = 0;
    relay_state state = RELAY_STATE_CREATED;
    int missed = 0;                     // keep-alives sent since the last answer
    board::sock_address public_address; // where peers see us
    board::sock_address relay_address;  // where the server takes our datagrams
    bool encrypt = false;
    bool udp_extension = false;
    bool bind_extension = false;
    std::uint32_t relay_key = 0; // of RELAY_AUTH_VRN; payloads are XORed with its low byte
};

// A new handle, whose sockets close with it; null unless it is an IPv4 socket that the system can make.
std::unique_ptr<relay> relay_socket(int family, int type, int protocol);
int relay_setopt(relay& handle, int option, const relay_option_value& value);

// The negotiations. They block.
int relay_bind(relay& handle, const board::sock_address& address);
int relay_connect(relay& handle, const board::sock_address& address);

int relay_listen(relay& handle, int backlog);

// The public address; none before the negotiation.
std::optional<board::sock_address> relay_getsockname(relay& handle);

// One datagram through the relay; the size of its payload. Neither blocks. EAGAIN from relay_recvfrom also
// stands for a datagram that was not for the caller: a keep-alive, or one from a stranger.
ssize_t relay_sendto(relay& handle, std::string_view data, int flags, const board::sock_address& destination);
ssize_t relay_recvfrom(relay& handle, std::span<char> buffer, int flags, board::sock_address& source);

// The payload of a TCP handle.
ssize_t relay_send(relay& handle, std::string_view data, int flags);
ssize_t relay_recv(relay& handle, std::span<char> buffer, int flags);

// Answers the server's keep-alives and sends ours. The seventh in a row without an answer fails.
int relay_keepalive(relay& handle);

// Closes both sockets and keeps the handle.
void _relay_close(relay& handle);

// The data socket, which stays the handle's own.
inline int relay_socket_no(const relay& handle) {
    return handle.data_socket.get();
}

inline int relay_get_sock(const relay& handle) {
    return relay_socket_no(handle);
}

inline void relay_set_sock(relay& handle, board::unique_fd socket) {
    handle.data_socket = std::move(socket);
}

inline relay_state relay_get_state(const relay& handle) {
    return handle.state;
}

inline int relay_get_last_error(const relay& handle) {
    return handle.last_error;
}

} // namespace zep
