#pragma once

#include "sim/mg_server.h"

#include <deque>
#include <mutex>
#include <thread>

namespace test {

// A media daemon for in-process tests: mg's protocol on the current board's "/tmp/mg0", "/tmp/mg1", ..., with
// made-up RTP addresses on 127.0.0.1 and no voice. It answers from a thread of its own because the agent's
// requests block. Every question takes into account all that the agent has done before it was put.
class media_daemon {
public:
    struct sent_key {
        int line = 0;
        int payload_type = 0;
        char key = 0;
        bool operator==(const sent_key&) const = default;
    };

    // Starts at once, offering "ulaw" and "alaw".
    explicit media_daemon(int lines = 4);
    ~media_daemon() { stop(); }

    // As if killed: every connection ends and the socket files stay behind.
    void stop();
    // Also restarts one that runs.
    void start();
    // Serves one more line, on that TCP port (0: a free one) of that loopback address, until the next stop.
    // Gives "ADDRESS:PORT".
    std::string listen_on_tcp(std::string_view address = "127.0.0.1", std::uint16_t port = 0);

    // The daemon's names, such as "g729" and "gsm", in order of preference. It refuses to set up any other.
    // The agent learns them when it connects.
    void offer_codecs(const std::vector<std::string>& names);

    // Each of these spoils one request of that kind, the next for which nothing is arranged yet.
    void refuse_next(sim::mg_request request);
    void hang_up_on_next(sim::mg_request request);
    void answer_next(sim::mg_request request, sim::mg_server::raw_reply reply);

    // What is open now, oldest first. A connection counts as a session once it has carried a request other
    // than the hello; connection_count() counts them all.
    std::vector<sim::mg_session_state> sessions();
    std::vector<sim::mg_channel> channels();
    std::size_t connection_count();
    // The newest channel; throws when none is open.
    sim::mg_channel channel();

    // What has happened since the last call, the latest thousand at most. Requests are payloads.
    std::vector<sent_key> take_keys();
    std::vector<std::string> take_requests();

private:
    class silent_carrier;

    std::unique_lock<std::mutex> catch_up();
    std::optional<sim::mg_server::raw_reply> intercept(std::string_view request);

    int lines_;
    board::unique_fd stop_signal_;
    std::thread thread_;

    std::mutex mutex_; // guards all below
    sim::mg_backend backend_;
    std::optional<sim::mg_server> server_;
    std::multimap<sim::mg_request, sim::mg_server::raw_reply> arranged_;
    std::deque<sent_key> keys_;
    std::deque<std::string> requests_;
    unsigned channels_opened_ = 0;
};

} // namespace test
