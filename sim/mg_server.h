#pragma once

#include "mg_session.h"

#include "board/unique_fd.h"

#include <list>

namespace sim {

// The daemon's control sockets: it accepts connections and gives each a session. It never blocks.
class mg_server {
public:
    // Bytes for the connection, length included.
    struct raw_reply {
        std::string bytes;
        bool hang_up = false;
    };
    // Sees each request first, and may answer in the session's place.
    using interceptor = std::function<std::optional<raw_reply>(std::string_view request)>;

    explicit mg_server(const mg_backend& backend, interceptor intercept = {});

    // Serves the next line on a local or TCP address. The address that it got; none, with errno, on failure.
    std::optional<board::sock_address> listen(const board::sock_address& address);

    // Readable whenever serve() has something to do.
    int fd() const { return poller_.get(); }
    // Handles everything that has arrived.
    void serve();

    // The sessions on which anything but the hello was asked, oldest first. The others are the agent's
    // control and watch connections.
    std::vector<mg_session_state> sessions() const;
    std::size_t connection_count() const { return connections_.size(); }

private:
    struct connection {
        board::unique_fd fd;
        mg_session session;
        std::string input;
        bool in_use = false;
    };

    bool watch(int fd);
    void accept_all(int line);
    bool receive(connection& client);
    bool answer(connection& client, std::string_view request);

    const mg_backend& backend_;
    interceptor intercept_;
    board::unique_fd poller_;
    std::vector<board::unique_fd> listeners_; // by line
    std::list<connection> connections_;
};

// Where the agent looks for the daemon of a line unless it is told otherwise.
std::string mg_socket_path(int line);

} // namespace sim
