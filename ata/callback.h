#pragma once

#include "board/event_loop.h"
#include "board/net.h"
#include "board/unique_fd.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// A channel's end of the link to the SIP agent: short texts over a pair of local datagram sockets.

namespace ata {

struct fxo_channel;

struct zep_link {
    board::sock_address peer_addr;
    board::unique_fd sock;
    board::sock_watch watch;
    // The datagrams that the agent has been too busy to take, oldest first. While there are any, `probe`
    // is connected to the agent's socket, which makes it writable exactly when that socket has room again.
    std::deque<std::string> backlog;
    bool backlog_overflowed = false;
    board::unique_fd probe;
    board::sock_watch probe_watch;
};

// Binds the channel's `link` at `path`. 0 or -1.
int callback_create(fxo_channel& channel, std::string_view path);

// Acts on one text from the agent.
void process_zep_info(fxo_channel& channel, std::string_view text);

// Sends one text to the agent; the bytes sent, or held back until a busy agent reads again. -1 when the text
// is lost; when the agent has gone, the line then counts as logged out.
int unix_write(fxo_channel& channel, std::string_view text);

// The line is registered, or no longer is. `with_idle` also ends its call.
void handle_SVRD_info(fxo_channel& channel);
void handle_RSIP_info(fxo_channel& channel, bool with_idle);
// The board has lost its network.
void handle_network_down(fxo_channel& channel);

// The lines of a datagram or of a read from a FIFO, without those that are too long.
std::vector<std::string_view> split_lines(std::string_view bytes);

} // namespace ata
