#include "timed_io.h"

#include "relay_wire.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

namespace zep {
namespace {

std::optional<board::time_point> deadline_after(int seconds) {
    if (seconds < 1)
        return std::nullopt;
    return board::now() + std::chrono::seconds(seconds);
}

int pending_error(int socket) {
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) < 0 ? errno : error;
}

// Repeats `step`, which moves bytes from the given offset on without blocking, until `size` have been moved.
template <class Step>
int transfer(int socket, short events, std::size_t size, int seconds, Step step) {
    const auto deadline = deadline_after(seconds);
    for (std::size_t done = 0; done < size;) {
        if (const int error = board::wait_for_socket(socket, events, deadline))
            return error;
        const ssize_t moved = step(done);
        if (moved > 0)
            done += moved;
        else if (moved == 0)
            return EPIPE;
        else if (errno != EAGAIN)
            return errno;
    }
    return 0;
}

} // namespace

int timed_connect(int socket, const board::sock_address& address, int seconds) {
    LOG_VALUES("%s", address.text());
    const int mode = ::fcntl(socket, F_GETFL);
    if (mode < 0 || ::fcntl(socket, F_SETFL, mode | O_NONBLOCK) < 0)
        return errno;
    int error = board::connect_to(socket, address) < 0 ? errno : 0;
    if (error == EINPROGRESS) {
        error = board::wait_for_socket(socket, POLLOUT, deadline_after(seconds));
        if (error == 0)
            error = pending_error(socket);
    }
    if (error == ETIMEDOUT)
        RELAY_LOG_FAILED();
    else if (error != 0)
        LOG_VALUES("socket error %s", std::strerror(error));
    ::fcntl(socket, F_SETFL, mode);
    return error;
}

int relay_sendn(int socket, std::string_view data, int seconds) {
    return transfer(socket, POLLOUT, data.size(), seconds, [&](std::size_t done) {
        return ::send(socket, &data[done], data.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

int relay_recvn(int socket, std::span<char> buffer, int seconds) {
    return transfer(socket, POLLIN, buffer.size(), seconds, [&](std::size_t done) {
        return ::recv(socket, &buffer[done], buffer.size() - done, MSG_DONTWAIT);
    });
}

} // namespace zep
