#pragma once

#include "datalist.h"
#include "uimsg.h"

#include "board/event_loop.h"
#include "board/net.h"
#include "board/unique_fd.h"

#include <memory>
#include <string>

// The server of a group: it has the network forward the calls for its own module to an idle client.

namespace ata {

struct gsm_module;

// A client that has been heard from lately.
struct group_peer {
    board::timer expiry_timer;
    std::string number;
    int state = 0;          // its channel's `hook`
    bool forwarded = false; // calls go to this one
};

struct group_svr {
    group_svr(gsm_module& forwarder, board::unique_fd bound) : module(forwarder), sock(std::move(bound)) {}

    gsm_module& module;
    board::unique_fd sock;
    board::sock_watch watch;
    datalist<std::unique_ptr<group_peer>> peers; // in the order of their turns
};

// Null when the channel is no server or cannot be one.
std::unique_ptr<group_svr> svr_create(gsm_module& module, std::uint16_t port = GROUP_SERVER_PORT);

void svr_on_message(group_svr& server, const uimsg& message, const board::sock_address& peer_addr);

// For when the network evidently forwards nothing: the next keep-alive sets it up again.
void reset_cli_cf(group_svr* server);

} // namespace ata
