#include "ksock.h"

#include "log.h"
#include "resolv.h"

#include "board/posix.h"
#include "board/text.h"

#include <poll.h>

#include <vector>

namespace zep {

std::array<char, 65535> gs_buffer;

namespace {

void enqueue(ksock& sock, std::string_view data, const board::sock_address& addr) {
    if (sock.send_bufs.count() >= max_queued_datagrams)
        klist_pop(sock.send_bufs);
    klist_push_back(sock.send_bufs, std::make_unique<send_buf>(send_buf{std::string(data), addr}));
}

// Each handler may be the one that gives the socket up.
void run_handlers(ksock& sock, short events) {
    if (sock.fd && (events & POLLIN))
        sock.on_read(sock);
    if (sock.fd && (events & POLLOUT) && !sock.send_bufs.empty())
        sock.on_write(sock);
    if (sock.fd && (events & (POLLERR | POLLHUP)))
        sock.on_error(sock);
}

// The socket is looked up anew, as it may have been given up while the name was resolved.
resolve_callback send_buf_resolv(ksock_list& registry, int fd, std::string_view data, std::uint16_t port) {
    return [&registry, fd, waiting = std::string(data), port](std::optional<in_addr_t> ip) {
        if (ksock* sock = ksock_find(registry, fd); sock && ip)
            enqueue(*sock, waiting, board::sock_address::ipv4(*ip, port));
    };
}

} // namespace

ksock* ksock_find(const ksock_list& registry, int fd) {
    return klist_search(registry, [fd](const ksock& sock) { return sock.fd && sock.fd.get() == fd; });
}

void ksock_unregister(ksock_list& registry, int fd) {
    if (ksock* sock = ksock_find(registry, fd))
        sock->fd.reset();
}

int ksock_run(ksock_list& registry, int timeout_ms) {
    std::vector<ksock*> socks;
    std::vector<pollfd> polled;
    socks.reserve(registry.items.size());
    polled.reserve(registry.items.size());
    for (ksock& sock : registry) {
        const short events = sock.send_bufs.empty() || sock.stalled ? POLLIN : POLLIN | POLLOUT;
        socks.push_back(&sock);
        polled.push_back({.fd = sock.fd.get(), .events = events});
    }

    const int ready = board::retry_on_eintr([&] { return ::poll(polled.data(), polled.size(), timeout_ms); });
    if (ready < 0)
        return -1;

    for (std::size_t i = 0; i < socks.size(); ++i)
        run_handlers(*socks[i], polled[i].revents);
    klist_delete(registry, [](const ksock& sock) { return !sock.fd; });
    return ready;
}

int ksock_send(ksock_list& registry, int fd, std::string_view data) {
    ksock* sock = ksock_find(registry, fd);
    if (!sock) {
        LOG_VALUES("sock %d not found!", fd);
        return -1;
    }
    enqueue(*sock, data, {});
    return 0;
}

int ksock_sendto(ksock_list& registry, int fd, std::string_view data, const board::sock_address& addr) {
    ksock* sock = ksock_find(registry, fd);
    if (!sock) {
        LOG_TEXT("not found!");
        return -1;
    }
    enqueue(*sock, data, addr);
    return 0;
}

int ksock_dns_sendto(ksock_list& registry, int fd, std::string_view data, std::string_view host, int port,
                     resolver& names) {
    ksock* sock = ksock_find(registry, fd);
    if (!sock) {
        LOG_VALUES("sock = %d not found!", fd);
        return -1;
    }
    const auto port_number = static_cast<std::uint16_t>(port);
    if (const auto ip = resolver_lookup(names, host))
        enqueue(*sock, data, board::sock_address::ipv4(*ip, port_number));
    else
        resolver_go(names, host, send_buf_resolv(registry, fd, data, port_number));
    return 0;
}

board::unique_fd create_socket(int family, int type) {
    board::unique_fd fd = board::open_socket(family, type);
    if (!fd)
        LOG_VALUES("socket create error:%m");
    return fd;
}

board::unique_fd create_local_socket(int type, std::string_view own_path) {
    board::unique_fd fd = create_socket(AF_UNIX, type);
    LOG_VALUES("create socket %d with %s", fd.get(), own_path);
    if (!fd || board::bind_to_path(fd.get(), own_path) == 0)
        return fd;
    LOG_VALUES("socket bind error:%m");
    return {};
}

board::unique_fd bind_socket(board::unique_fd fd, const board::sock_address& address) {
    if (!fd || board::bind_to(fd.get(), address) == 0)
        return fd;
    LOG_VALUES("socket bind error:%m");
    return {};
}

board::unique_fd connect_socket(board::unique_fd fd, const board::sock_address& address) {
    if (!fd || board::connect_to(fd.get(), address) == 0)
        return fd;
    LOG_VALUES("connect error:%m");
    return {};
}

std::optional<board::sock_address> parse_sockaddr_in(std::string_view text) {
    const auto [host, port] = board::cut(text, ':');
    const auto ip = board::parse_ipv4(host);
    if (!ip)
        return std::nullopt;
    return board::sock_address::ipv4(*ip, port ? static_cast<std::uint16_t>(board::to_int(*port))
                                               : sip_default_port);
}

} // namespace zep
