#pragma once

#include "sip_peer.h"

#include "board/format.h"
#include "tests/support/media_daemon.h"
#include "tests/support/moved_clock.h"
#include "zep/src/app.h"

#include <deque>

// The whole agent in process, on the current board, with the test in the place of its channels and SIP peers.
// Nothing here needs a test framework: what goes wrong is thrown.

namespace test {

using texts = std::vector<std::string>;

// The channel controller's end of one line's link.
class channel_end {
public:
    channel_end(zep_rig& rig, int index);

    // Sends a text with its line feed, and a datagram as it is. The agent has dealt with it on return.
    void send(std::string_view text);
    void send_datagram(std::string_view datagram);

    // What has come since the last call: without the closing zero byte, or as it came.
    texts take();
    texts take_datagrams();

    bool reading = true;

    // For the rig: reads the socket. False when there was nothing.
    bool receive();

private:
    zep_rig& rig_;
    int index_;
    board::unique_fd socket_;
    texts received_;
};

class zep_rig {
    std::vector<sip_peer*> peers_; // first: `server` enters itself

public:
    using settings = std::map<std::string, std::string>;

    zep_rig();

    moved_clock clock;
    media_daemon media{8};
    sip_peer server{*this};
    int line_count = 1; // how many channels the next start finds

    // Each start makes a new agent, on a free port. Arguments are separated by blanks.

    // With exactly these arguments; the result of app_init.
    int start_bare(std::string_view arguments);
    // With the account "100" (login "user", password "secret") at `server`, which gets its first REGISTER.
    void start(std::string_view more_arguments = {});
    // From the store, with these keys added to it. See account_keys().
    void start_from_store(const settings& keys, std::string_view more_arguments = {});

    // After a start: from now on `server` accepts every REGISTER. The lines connect to their media daemon,
    // and what they have told their channels so far is dropped.
    void get_ready();
    void start_ready(std::string_view more_arguments = {});

    // The keys of an account at `registrar`, in group 0 with all `line_count` lines. Merge several of them.
    settings account_keys(int id, const std::string& user, const sip_peer& registrar) const;

    // Lines are counted from 0, like their sockets.
    channel_end& channel(int index = 0) { return channels_.at(index); }
    zep::line& line(int index = 0);
    zep::line_state state(int index = 0) { return line(index).nm_state; }
    zep::app& agent();
    zep::phone& phone() { return agent().st_phone; }
    board::sock_address sip_address() { return phone().st_local_addr; }

    // An answered call between a channel and `server`, in either direction. All that they exchanged is taken.
    sip_dialog connect_outgoing(std::string_view number = "200", int index = 0);
    sip_dialog connect_incoming(std::string_view user = "100", int index = 0);

    // Runs the loop until nothing more happens without time passing.
    void settle();
    // Moves the clock from timer to timer. False when `done` has not come true within `limit`.
    void advance(std::chrono::milliseconds duration);
    bool advance_until(const std::function<bool()>& done, std::chrono::milliseconds limit);
    std::chrono::milliseconds now() const;

    // What the agent holds beyond what it held when it was ready, such as "1 calls, 2 transactions"; empty
    // when nothing. The second first lets every transaction run out.
    std::string leftovers();
    std::string leftovers_in_the_end();

private:
    friend class sip_peer;

    bool run_turn();
    void flush_loopback();
    int descriptor_count();

    board::unique_fd echo_socket_;
    std::deque<channel_end> channels_;
    std::unique_ptr<zep::app> agent_;
    std::optional<int> descriptors_when_ready_;
};

// For the rig's parts: a datagram socket at that address, and what waits on one.
board::unique_fd bound_socket(const board::sock_address& address);
std::optional<std::string> next_datagram(int fd);

} // namespace test
