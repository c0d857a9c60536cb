#pragma once

#include "clock.h"
#include "unique_fd.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace board {

// An IPv4 address (network order) from its dotted text, read as inet_aton does.
std::optional<in_addr_t> parse_ipv4(std::string_view text);
std::string dotted(in_addr_t ip);

// The first address of a name, or of a dotted text, by the C library's resolver. It blocks.
std::optional<in_addr_t> lookup_host(std::string_view name);

// An IPv4 or local socket address in the form that the system calls take.
class sock_address {
public:
    sock_address() = default;

    // `ip` in network order, `port` in host order.
    static sock_address ipv4(in_addr_t ip, std::uint16_t port);
    // A local socket of the board (see path()); none, with errno, when the name is too long for a socket.
    static std::optional<sock_address> local(std::string_view name);
    // The address that `fd` is bound to.
    static sock_address of_socket(int fd);

    bool empty() const { return size_ == 0; }
    int family() const { return storage_.ss_family; }
    in_addr_t ip() const;
    std::uint16_t port() const;
    std::string host() const { return dotted(ip()); }
    // "address:port", or the path of a local socket.
    std::string text() const;

    const sockaddr* get() const { return empty() ? nullptr : reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t size() const { return size_; }

    bool operator==(const sock_address& other) const;

private:
    friend ssize_t receive_from(int fd, char* data, std::size_t size, sock_address& source);

    sockaddr_storage storage_{};
    socklen_t size_ = 0;
};

// A socket that never blocks, and one that does. No program that we start inherits either.
unique_fd open_socket(int family, int type);
unique_fd open_blocking_socket(int family, int type);

// These give 0, or -1 and errno.
int bind_to(int fd, const sock_address& address);
int bind_to_port(int fd, std::uint16_t port);    // of every interface
int bind_to_path(int fd, std::string_view name); // of the board, in the place of whatever is there
int connect_to(int fd, const sock_address& address);

template <class Value>
int set_socket_option(int fd, int level, int option, const Value& value) {
    return ::setsockopt(fd, level, option, &value, sizeof value);
}

// sendto and recvfrom, repeated when interrupted. An empty destination means a connected socket, and a
// peer that has gone is an error, never SIGPIPE.
ssize_t send_to(int fd, std::string_view data, const sock_address& destination = {});
ssize_t receive_from(int fd, char* data, std::size_t size, sock_address& source);

// Blocks until one of the poll events: 0, or a system error. Once the deadline has passed that is ETIMEDOUT,
// even for a ready socket, so a loop around this ends in time however much arrives.
int wait_for_socket(int fd, short events, std::optional<time_point> deadline);

} // namespace board
