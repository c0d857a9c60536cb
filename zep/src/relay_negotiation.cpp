#include "relay.h"

#include "md5.h"
#include "relay_wire.h"
#include "timed_io.h"

#include "board/random.h"

#include <cstring>

// The steps of the negotiation give 0 or the error that ends it.

namespace zep {
namespace {

using board::sock_address;

constexpr char SOCKS_VERSION = 5;
constexpr char AUTH_VERSION = 1;
constexpr char ADDRESS_TYPE_IPV4 = 1;
constexpr char RELAY_AUTH_NONE = 0;
constexpr char RELAY_AUTH_PASSWORD = 2;
constexpr char RELAY_AUTH_VRN = '\xDB';
constexpr std::size_t MAX_CREDENTIAL_SIZE = 255;
constexpr std::size_t SHORT_REPLY_SIZE = 2; // a version, then the chosen method or a status
constexpr std::size_t CHANNEL_ID_SIZE = 4;
constexpr std::uint16_t LOWEST_REQUESTED_PORT = 1024;
constexpr std::uint16_t LOWEST_LOCAL_PORT = 5000;
constexpr int LOCAL_PORT_ATTEMPTS = 10;

int connection_of(const relay& handle) {
    return (handle.type == SOCK_STREAM ? handle.data_socket : handle.control_socket).get();
}

int receive(const relay& handle, std::span<char> reply) {
    const int error = relay_recvn(connection_of(handle), reply, handle.timeout);
    if (error != 0)
        LOG_VALUES("recvn error: %s", std::strerror(error));
    return error;
}

int ask(const relay& handle, std::string_view request, std::span<char> reply) {
    if (const int error = relay_sendn(connection_of(handle), request, handle.timeout))
        return error;
    return receive(handle, reply);
}

std::uint16_t random_port(std::uint16_t lowest) {
    const std::uint16_t port = board::random_u32();
    return port < lowest ? port + lowest : port;
}

int bind_data_socket(const relay& handle, std::uint16_t port) {
    return board::bind_to_port(handle.data_socket.get(), port) < 0 ? errno : 0;
}

int bind_data_socket_at_random(const relay& handle) {
    int error = 0;
    for (int attempt = 0; attempt < LOCAL_PORT_ATTEMPTS; ++attempt) {
        error = bind_data_socket(handle, random_port(LOWEST_LOCAL_PORT));
        if (error == 0)
            return 0;
    }
    RELAY_LOG_FAILED();
    return error;
}

int connect_to_server(relay& handle, std::uint16_t port) {
    if (handle.type == SOCK_DGRAM) {
        const bool port_is_settled = port != 0 || handle.bind_extension;
        if (const int error =
                port_is_settled ? bind_data_socket(handle, port) : bind_data_socket_at_random(handle))
            return error;
        handle.control_socket = board::open_blocking_socket(AF_INET, SOCK_STREAM);
        if (!handle.control_socket)
            return errno;
    }
    return timed_connect(connection_of(handle), handle.server_address, handle.timeout);
}

std::string counted(const std::string& bytes) {
    return static_cast<char>(bytes.size()) + bytes;
}

bool is_usable(const std::optional<std::string>& credential, std::string_view what) {
    if (credential && credential->size() <= MAX_CREDENTIAL_SIZE)
        return true;
    LOG_TEXT("%s %s", what, credential ? "too long" : "missing");
    return false;
}

// Proves that we know the password without sending it, and settles the key of the payloads.
std::string vrn_proof(relay& handle) {
    do
        handle.relay_key = board::random_u32();
    while (static_cast<std::uint8_t>(handle.relay_key) == 0);
    handle.encrypt = true;
    const std::string key = board::be32(handle.relay_key);
    return key + MD5(*handle.user + key + *handle.password);
}

int authenticate(relay& handle, char method) {
    if (method == RELAY_AUTH_NONE)
        return 0;
    if (method != RELAY_AUTH_PASSWORD && method != RELAY_AUTH_VRN)
        return EACCES;
    if (!is_usable(handle.user, "user") || !is_usable(handle.password, "password"))
        return EACCES;
    const std::string proof = method == RELAY_AUTH_VRN ? vrn_proof(handle) : counted(*handle.password);
    std::string reply(SHORT_REPLY_SIZE, '\0');
    if (const int error = ask(handle, AUTH_VERSION + counted(*handle.user) + proof, reply))
        return error;
    return reply[1] == 0 ? 0 : EACCES;
}

int log_in(relay& handle) {
    std::string methods{RELAY_AUTH_PASSWORD};
    if (handle.encrypt)
        methods.insert(methods.begin(), RELAY_AUTH_VRN);
    std::string choice(SHORT_REPLY_SIZE, '\0');
    if (const int error = ask(handle, SOCKS_VERSION + counted(methods), choice))
        return error;
    return authenticate(handle, choice[1]);
}

// What the two extensions add behind the reply.
int read_extensions(relay& handle) {
    if (handle.bind_extension) {
        std::string port(sizeof(in_port_t), '\0');
        if (const int error = receive(handle, port))
            return error;
        handle.public_address = sock_address::ipv4(handle.public_address.ip(), board::read_be16(port, 0));
        LOG_VALUES("udp bind ext1 mode: port = %d", handle.public_address.port());
    }
    if (handle.command == RELAY_CMD_UDP_CHANNEL) {
        std::string id(CHANNEL_ID_SIZE, '\0');
        if (const int error = receive(handle, id))
            return error;
        if (board::read_be32(id, 0) != 0)
            handle.channel_id = id;
    }
    return 0;
}

int relay_handle_reply(relay& handle, const sock_address& granted) {
    if (handle.type == SOCK_STREAM) {
        handle.public_address = granted;
        return 0;
    }
    // A server that listens on all its addresses names none of them.
    const in_addr_t server = handle.server_address.ip();
    handle.relay_address = granted.ip() == INADDR_ANY ? sock_address::ipv4(server, granted.port()) : granted;
    handle.public_address =
        sock_address::ipv4(server, sock_address::of_socket(handle.data_socket.get()).port());
    if (const int error = read_extensions(handle))
        return error;
    relay_keepalive(handle);
    return 0;
}

int relay_do_cmd(relay& handle, const sock_address& target) {
    if (const int error = connect_to_server(handle, target.port()))
        return error;
    if (const int error = log_in(handle))
        return error;

    const std::string request{SOCKS_VERSION, static_cast<char>(handle.command), 0, ADDRESS_TYPE_IPV4};
    std::string reply(RELAY_HEADER_SIZE, '\0');
    if (const int error = ask(handle, request + relay_encode_address(target), reply))
        return error;
    if (const int reply_code = board::read_u8(reply, 1))
        return reply_code;
    if (const int error = relay_handle_reply(handle, relay_header_address(reply)))
        return error;

    handle.state = RELAY_STATE_NEGOTIATED;
    LOG_VALUES("bind socket %d", connection_of(handle));
    return 0;
}

std::uint16_t port_to_request(const relay& handle, std::uint16_t wanted) {
    if (handle.bind_extension) {
        LOG_TEXT("relay bind ext1 mode used !!!");
        return 0;
    }
    return wanted == 0 && handle.type == SOCK_DGRAM ? random_port(LOWEST_REQUESTED_PORT) : wanted;
}

} // namespace

int relay_bind(relay& handle, const sock_address& address) {
    if (address.family() != AF_INET ||
        (address.ip() != INADDR_ANY && address.ip() != handle.server_address.ip()))
        return relay_result(handle, EINVAL);
    if (handle.type == SOCK_STREAM) {
        handle.command = RELAY_CMD_BIND;
    } else if (handle.type == SOCK_DGRAM) {
        handle.command = handle.udp_extension ? RELAY_CMD_UDP_CHANNEL : RELAY_CMD_UDP_ASSOCIATE;
    } else {
        RELAY_LOG_FAILED();
        return relay_result(handle, ENOTTY);
    }
    const auto target = sock_address::ipv4(address.ip(), port_to_request(handle, address.port()));
    return relay_result(handle, relay_do_cmd(handle, target));
}

int relay_connect(relay& handle, const sock_address& address) {
    if (address.family() != AF_INET || handle.type != SOCK_STREAM)
        return relay_result(handle, EINVAL);
    handle.command = RELAY_CMD_CONNECT;
    return relay_result(handle, relay_do_cmd(handle, address));
}

} // namespace zep
