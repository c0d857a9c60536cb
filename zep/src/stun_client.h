#pragma once

#include "stun.h"

#include "board/net.h"

#include <deque>

namespace zep {

// Asks a STUN server for our public address, and believes only the answers to its own recent requests. So
// while no request has been made, as without a STUN server, nothing counts as an answer.
class stun_client {
public:
    // A new Binding Request, ready to be sent.
    std::string make_request();

    // The public address in `datagram`, if that is a Binding Response to a recent request.
    std::optional<board::sock_address> mapped_address(std::string_view datagram) const;

private:
    std::deque<stun_transaction_id> recent_;
};

} // namespace zep
