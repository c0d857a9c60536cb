/*
 * Plays a device driver over a local packet socket. Programs connect to the listener, and serve()
 * accepts them, reads their messages and hands control requests and written data to the driver's
 * functions, answering the former at once. send() goes the other way, to the connections that were
 * opened for reading. The owner passes watch()'s descriptors to poll and then calls serve(); no
 * descriptor here blocks.
 */
#include "device_server.h"

#include "board_files.h"

#include "board/device_wire.h"
#include "board/net.h"
#include "board/paths.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace sim {

using board::device_message;

// The socket is bound by name_, not by the parameter, which has been moved from by then; this
// relies on name_ being declared before listener_.
device_server::device_server(std::string name, driver operations)
    : name_(std::move(name)), driver_(std::move(operations)), listener_(bind_socket(name_, SOCK_SEQPACKET)) {
    require(::listen(listener_.get(), SOMAXCONN) == 0, name_);
}

device_server::~device_server() {
    ::unlink(board::path(name_).c_str());
}

void device_server::watch(std::vector<pollfd>& descriptors) const {
    descriptors.push_back({listener_.get(), POLLIN});
    for (const connection& peer : connections_)
        descriptors.push_back({peer.fd.get(), POLLIN});
}

void device_server::serve() {
    // Ends when nobody is waiting. New connections are served in the same call, so a message sent
    // right after connecting is not left lying.
    while (board::unique_fd fd{::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)})
        connections_.push_back({std::move(fd)});
    for (auto peer = connections_.begin(); peer != connections_.end();)
        peer = serve(*peer) ? std::next(peer) : connections_.erase(peer);
}

// False when the peer has closed the connection.
bool device_server::serve(connection& peer) const {
    for (;;) {
        char packet[device_message::size_limit];
        const ssize_t size = ::read(peer.fd.get(), packet, sizeof packet);
        // EAGAIN means that all has been read; any other error drops the connection, as does a
        // message that cannot be decoded.
        if (size < 0)
            return errno == EAGAIN;
        auto message = device_message::decode({packet, static_cast<std::size_t>(size)});
        if (!message)
            return false;
        if (message->kind == device_message::OPEN) {
            // The access mode is a number under a mask, not a set of flags. Until its OPEN
            // arrives, a connection gets no data.
            peer.reads = (message->code & O_ACCMODE) != O_WRONLY;
        } else if (message->kind == device_message::CONTROL) {
            // The request becomes its own answer: the driver may change the data in place, and its
            // result replaces the code.
            message->kind = device_message::ANSWER;
            message->code = driver_.control(message->code, message->data);
            board::send_to(peer.fd.get(), message->encode());
        } else if (driver_.write) {
            driver_.write(message->data);
        }
    }
}

// Like a driver's buffer, that of a reader who has fallen behind overflows without a word.
void device_server::send(std::string_view data) {
    for (const connection& peer : connections_)
        if (peer.reads)
            board::send_to(peer.fd.get(), data);
}

bool device_server::has_reader() const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [](const connection& peer) { return peer.reads; });
}

bool device_server::has_unread_data() const {
    return std::any_of(connections_.begin(), connections_.end(), [](const connection& peer) {
        int unread = 0;
        // TIOCOUTQ tells what was sent and is still unread at the far end. A failed call counts as
        // nothing unread.
        return peer.reads && ::ioctl(peer.fd.get(), TIOCOUTQ, &unread) == 0 && unread > 0;
    });
}

} // namespace sim
