#pragma once

#include "klist.h"

#include "board/net.h"
#include "board/unique_fd.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zep {

struct resolver;

constexpr std::uint16_t sip_default_port = 5060;

// Where every read handler receives. Its content lasts until the next one runs.
extern std::array<char, 65535> gs_buffer;

// A datagram waiting for its socket.
struct send_buf {
    std::string data;
    board::sock_address addr; // empty on a connected socket
};

// A registered socket. Closing `fd` gives it up: it leaves the registry at the end of the next poll pass.
struct ksock {
    bool operator<(const ksock& other) const { return fd.get() < other.fd.get(); }

    board::unique_fd fd;
    klist<send_buf> send_bufs;
    bool stalled = false; // its peer takes nothing at present, which poll cannot tell: on_write is not run
    // By convention this sends one datagram. It is run only while `send_bufs` is not empty.
    std::function<void(ksock&)> on_write;
    std::function<void(ksock&)> on_read;
    std::function<void(ksock&)> on_error;
};

using ksock_list = klist<ksock, KLIST_ASCENDING>;

template <class User>
using ksock_handler = int (*)(ksock&, User&);

// Takes over a socket and returns its descriptor, by which the functions below know it.
template <class User>
int ksock_register(ksock_list& registry, board::unique_fd fd, ksock_handler<User> on_write,
                   ksock_handler<User> on_read, ksock_handler<User> on_error, User& user) {
    const auto for_user = [&user](ksock_handler<User> handler) {
        return [handler, &user](ksock& sock) { handler(sock, user); };
    };
    auto sock = std::make_unique<ksock>();
    sock->fd = std::move(fd);
    sock->on_write = for_user(on_write);
    sock->on_read = for_user(on_read);
    sock->on_error = for_user(on_error);
    return klist_insert(registry, std::move(sock)).fd.get();
}

// Null when `fd` is not registered.
ksock* ksock_find(const ksock_list& registry, int fd);

// Closes a registered socket. Any handler may do this to any socket.
void ksock_unregister(ksock_list& registry, int fd);

// Polls all sockets once, for at most `timeout_ms` (negative: without limit), and runs their handlers.
// The number of sockets that had something to do, or -1.
int ksock_run(ksock_list& registry, int timeout_ms);

// A queue that is this long loses its oldest datagram for each new one.
constexpr int max_queued_datagrams = 1024;

// These queue a copy of the datagram: 0, or -1 when `fd` is not registered.
int ksock_send(ksock_list& registry, int fd, std::string_view data);
int ksock_sendto(ksock_list& registry, int fd, std::string_view data, const board::sock_address& addr);
// The datagram joins the queue once `host` is resolved, and is dropped when it cannot be.
int ksock_dns_sendto(ksock_list& registry, int fd, std::string_view data, std::string_view host, int port,
                     resolver& names);

// These make a socket that never blocks, and log a failure. A file in the place of `own_path` is replaced.
board::unique_fd create_socket(int family, int type);
board::unique_fd create_local_socket(int type, std::string_view own_path);

// These take such a socket, which may be none, and give it back unless they fail.
board::unique_fd bind_socket(board::unique_fd fd, const board::sock_address& address);
board::unique_fd connect_socket(board::unique_fd fd, const board::sock_address& address);

// A dotted address with an optional ":port" (else 5060); none for anything else.
std::optional<board::sock_address> parse_sockaddr_in(std::string_view text);

} // namespace zep
