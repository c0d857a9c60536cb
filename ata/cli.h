#pragma once

#include "board/event_loop.h"
#include "board/net.h"
#include "board/unique_fd.h"

#include <memory>
#include <optional>
#include <string>

// A client of a group: it finds the group's server and keeps it told of its GSM number and hook state.

namespace ata {

struct fxo_channel;

// The port of channel 0.
constexpr int FIRST_GROUP_CLIENT_PORT = 45000;

struct group_cli {
    fxo_channel& owner;
    std::string gsm_number;
    board::unique_fd sock;
    board::sock_watch watch;
    std::optional<in_addr_t> configured_ip; // when set, no other address is heeded
    board::sock_address server;
    board::timer discovery_timer;
    board::timer keepalive_timer;
};

// Null when the channel is no client or cannot be one.
std::unique_ptr<group_cli> cli_create(fxo_channel& channel, int first_port = FIRST_GROUP_CLIENT_PORT);

// Reports to the server now, and every 30 s from now on. -1 without a client.
int keepAlive(group_cli* client);

} // namespace ata
