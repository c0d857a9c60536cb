#include "mg_server.h"

#include "board/format.h"

#include <sys/epoll.h>

#include <algorithm>

namespace sim {
namespace {

constexpr std::size_t LENGTH_SIZE = 2;
constexpr int SOCKET_FLAGS = SOCK_NONBLOCK | SOCK_CLOEXEC;

// Takes the first packet off `input` once all of it is there.
std::optional<std::string> take_packet(std::string& input) {
    if (input.size() < LENGTH_SIZE)
        return std::nullopt;
    const std::size_t size = mg_reader(input).number(LENGTH_SIZE);
    if (input.size() < LENGTH_SIZE + size)
        return std::nullopt;
    std::string payload = input.substr(LENGTH_SIZE, size);
    input.erase(0, LENGTH_SIZE + size);
    return payload;
}

} // namespace

std::string mg_socket_path(int line) {
    return board::strformat("/tmp/mg%d", line);
}

mg_server::mg_server(const mg_backend& backend, interceptor intercept)
    : backend_(backend), intercept_(std::move(intercept)), poller_(::epoll_create1(EPOLL_CLOEXEC)) {}

std::optional<board::sock_address> mg_server::listen(const board::sock_address& address) {
    board::unique_fd listener = board::open_socket(address.family(), SOCK_STREAM);
    if (!listener)
        return std::nullopt;
    // A daemon that was killed leaves its address taken.
    if (address.family() == AF_UNIX)
        ::unlink(address.text().c_str());
    else
        board::set_socket_option(listener.get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (board::bind_to(listener.get(), address) != 0 || ::listen(listener.get(), SOMAXCONN) != 0 ||
        !watch(listener.get()))
        return std::nullopt;
    listeners_.push_back(std::move(listener));
    return board::sock_address::of_socket(listeners_.back().get());
}

void mg_server::serve() {
    for (epoll_event event{}; ::epoll_wait(fd(), &event, 1, 0) == 1;) {
        const int ready = event.data.fd;
        const auto listener = std::ranges::find(listeners_, ready, &board::unique_fd::get);
        if (listener != listeners_.end())
            accept_all(static_cast<int>(listener - listeners_.begin()));
        else
            connections_.remove_if(
                [&](connection& client) { return client.fd.get() == ready && !receive(client); });
    }
}

std::vector<mg_session_state> mg_server::sessions() const {
    std::vector<mg_session_state> states;
    for (const auto& client : connections_)
        if (client.in_use)
            states.push_back(client.session.state());
    return states;
}

bool mg_server::watch(int fd) {
    epoll_event event{.events = EPOLLIN, .data = {.fd = fd}};
    return ::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd, &event) == 0;
}

void mg_server::accept_all(int line) {
    while (board::unique_fd accepted{::accept4(listeners_[line].get(), nullptr, nullptr, SOCKET_FLAGS)})
        if (watch(accepted.get()))
            connections_.push_back({std::move(accepted), mg_session(backend_, line)});
}

// False when the connection is over.
bool mg_server::receive(connection& client) {
    char bytes[512];
    const ssize_t size = ::recv(client.fd.get(), bytes, sizeof bytes, 0);
    if (size <= 0)
        return size < 0 && errno == EAGAIN;
    client.input.append(bytes, size);
    while (const auto request = take_packet(client.input))
        if (!answer(client, *request))
            return false;
    return true;
}

// A client reads each reply before it asks again, so one whose socket is full has broken the protocol.
bool mg_server::answer(connection& client, std::string_view request) {
    client.in_use = client.in_use || !request.starts_with(static_cast<char>(mg_request::get_info));
    auto reply = intercept_ ? intercept_(request) : std::nullopt;
    if (!reply)
        reply = raw_reply{mg_packet(client.session.answer(request))};
    return board::send_to(client.fd.get(), reply->bytes) == std::ssize(reply->bytes) && !reply->hang_up;
}

} // namespace sim
