#pragma once

#include "mg_wire.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The media daemon's protocol without any input or output: a request goes in and its reply comes out.

namespace sim {

enum class mg_request : std::uint8_t {
    get_info = 1,
    open_channel = 3,
    set_channel_info = 5,
    set_channel_enable = 7,
    close_channel = 9,
    send_event = 13,
    set_session_attr = 15,
};

enum class mg_switch { off, on, conference };

// What the agent has said about a channel so far.
struct mg_channel {
    int id = 0;
    int media_type = 0;
    int mode = 0;
    board::sock_address local_rtp; // the daemon's own choice; RTCP has the next port
    board::sock_address remote_rtp;
    board::sock_address remote_rtcp;
    std::optional<mg_format> format;       // a codec, or the T.38 parameters
    std::optional<int> event_payload_type; // of RFC 2833
    mg_switch enable = mg_switch::off;

    std::string codec() const { return format ? format->name : ""; }
    bool is_t38() const { return codec() == "t38fax"; }
    // 20 unless the format says otherwise.
    int packet_ms() const;
};

struct mg_session_state {
    int line = 0; // which of the daemon's sockets it came in on, counted from 0
    std::map<int, mg_channel> channels;
    std::map<std::string, std::string> attributes;
};

// Carries the media of one channel for as long as that is open.
class mg_carrier {
public:
    virtual ~mg_carrier() = default;
    virtual board::sock_address local_rtp() const = 0;
    // Called after every change to the channel.
    virtual void follow(const mg_channel& channel) = 0;
    virtual bool send_key(int payload_type, char key) = 0;
};

// What stands behind the protocol.
struct mg_backend {
    std::vector<mg_format> codecs;
    // `server` is a host that the carrier's address must be able to reach, or empty. Null when it fails.
    std::function<std::unique_ptr<mg_carrier>(int line, const board::sock_address& server)> open_carrier;
};

// PCMU and PCMA.
std::vector<mg_format> g711_codecs();

// The reply payload that refuses a request.
std::string mg_error_reply(std::string_view text);

// One connection to the daemon. Its channels end with it.
class mg_session {
public:
    mg_session(const mg_backend& backend, int line) : backend_(backend), state_{.line = line} {}

    // Both are payloads, without their length. A refused request changes nothing.
    std::string answer(std::string_view request);
    const mg_session_state& state() const { return state_; }

private:
    void serve(mg_request request, mg_reader& in, mg_writer& out);
    void get_info(mg_writer& out) const;
    void open_channel(mg_reader& in, mg_writer& out);
    void set_channel_info(mg_reader& in, mg_writer& out);
    void set_channel_enable(mg_reader& in);
    void close_channel(mg_reader& in);
    void send_event(mg_reader& in);
    void set_session_attr(mg_reader& in);

    mg_channel& named_channel(mg_reader& in);
    mg_channel updated(mg_channel channel, const mg_channel& record) const;

    const mg_backend& backend_;
    mg_session_state state_;
    std::map<int, std::unique_ptr<mg_carrier>> carriers_; // by channel id
};

} // namespace sim
