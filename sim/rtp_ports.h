#pragma once

#include "mg_session.h"

#include "board/clock.h"

#include <set>

namespace sim {

// The RTP sockets of all open channels, each with an rtp_echo behind it. Keys that arrive are printed and
// reported to vboard. It must outlive the carriers that it opens.
class rtp_ports {
public:
    // As mg_backend::open_carrier.
    std::unique_ptr<mg_carrier> open(int line, const board::sock_address& server);

    // Call work() when one of these is readable, and after wait_ms() at the latest (-1: no limit).
    std::vector<int> descriptors() const;
    int wait_ms() const;
    void work();

private:
    class port;
    std::set<port*> ports_;
};

} // namespace sim
