#include "net.h"

#include "format.h"
#include "paths.h"
#include "posix.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/un.h>

#include <charconv>
#include <cstring>

namespace board {
namespace {

template <class Address>
Address read_as(const sockaddr_storage& storage) {
    Address address{};
    std::memcpy(&address, &storage, sizeof address);
    return address;
}

} // namespace

std::optional<in_addr_t> parse_ipv4(std::string_view text) {
    in_addr address{};
    if (::inet_aton(std::string(text).c_str(), &address) == 0)
        return std::nullopt;
    return address.s_addr;
}

// As inet_ntop writes it, without its cost, which the log of every datagram would pay.
std::string dotted(in_addr_t ip) {
    unsigned char bytes[sizeof ip];
    std::memcpy(bytes, &ip, sizeof ip);
    char text[INET_ADDRSTRLEN];
    char* end = text;
    for (const unsigned char byte : bytes) {
        if (end != text)
            *end++ = '.';
        end = std::to_chars(end, std::end(text), byte).ptr;
    }
    return {text, end};
}

std::optional<in_addr_t> lookup_host(std::string_view name) {
    const hostent* host = ::gethostbyname(std::string(name).c_str());
    if (!host || !host->h_addr_list[0])
        return std::nullopt;
    in_addr_t ip = 0;
    std::memcpy(&ip, host->h_addr_list[0], sizeof ip);
    return ip;
}

sock_address sock_address::ipv4(in_addr_t ip, std::uint16_t port) {
    const sockaddr_in in{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {ip}};
    sock_address address;
    std::memcpy(&address.storage_, &in, sizeof in);
    address.size_ = sizeof in;
    return address;
}

std::optional<sock_address> sock_address::local(std::string_view name) {
    const std::string file = path(name);
    sockaddr_un un{.sun_family = AF_UNIX};
    if (file.size() >= sizeof un.sun_path) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    file.copy(un.sun_path, file.size());
    sock_address address;
    std::memcpy(&address.storage_, &un, sizeof un);
    address.size_ = sizeof un;
    return address;
}

sock_address sock_address::of_socket(int fd) {
    sock_address address;
    socklen_t size = sizeof address.storage_;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address.storage_), &size) == 0)
        address.size_ = size;
    return address;
}

in_addr_t sock_address::ip() const {
    return family() == AF_INET ? read_as<sockaddr_in>(storage_).sin_addr.s_addr : INADDR_ANY;
}

std::uint16_t sock_address::port() const {
    return family() == AF_INET ? ntohs(read_as<sockaddr_in>(storage_).sin_port) : 0;
}

std::string sock_address::text() const {
    if (family() != AF_UNIX) {
        std::string text = host();
        char digits[8];
        return text.append(":").append(digits, std::to_chars(digits, std::end(digits), port()).ptr);
    }
    const auto un = read_as<sockaddr_un>(storage_);
    return {un.sun_path, ::strnlen(un.sun_path, sizeof un.sun_path)};
}

bool sock_address::operator==(const sock_address& other) const {
    if (family() != other.family())
        return false;
    return family() == AF_UNIX ? text() == other.text() : ip() == other.ip() && port() == other.port();
}

unique_fd open_socket(int family, int type) {
    return open_blocking_socket(family, type | SOCK_NONBLOCK);
}

unique_fd open_blocking_socket(int family, int type) {
    return unique_fd(::socket(family, type | SOCK_CLOEXEC, 0));
}

int bind_to(int fd, const sock_address& address) {
    return ::bind(fd, address.get(), address.size());
}

int bind_to_port(int fd, std::uint16_t port) {
    return bind_to(fd, sock_address::ipv4(INADDR_ANY, port));
}

int bind_to_path(int fd, std::string_view name) {
    const auto address = sock_address::local(name);
    if (!address)
        return -1;
    ::unlink(path(name).c_str());
    return bind_to(fd, *address);
}

int connect_to(int fd, const sock_address& address) {
    return retry_on_eintr([&] { return ::connect(fd, address.get(), address.size()); });
}

ssize_t send_to(int fd, std::string_view data, const sock_address& destination) {
    return retry_on_eintr([&] {
        return ::sendto(fd, data.data(), data.size(), MSG_NOSIGNAL, destination.get(), destination.size());
    });
}

ssize_t receive_from(int fd, char* data, std::size_t size, sock_address& source) {
    source = {};
    socklen_t length = sizeof source.storage_;
    const ssize_t received = retry_on_eintr([&] {
        return ::recvfrom(fd, data, size, 0, reinterpret_cast<sockaddr*>(&source.storage_), &length);
    });
    if (received >= 0)
        source.size_ = length;
    return received;
}

int wait_for_socket(int fd, short events, std::optional<time_point> deadline) {
    pollfd watched{.fd = fd, .events = events};
    const int ready = retry_on_eintr([&] {
        const int timeout = deadline ? ms_until(*deadline) : -1;
        return timeout == 0 ? 0 : ::poll(&watched, 1, timeout);
    });
    if (ready < 0)
        return errno;
    return ready == 0 ? ETIMEDOUT : 0;
}

} // namespace board
