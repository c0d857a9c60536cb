#pragma once

#include "mg_session.h"

#include "board/clock.h"

#include <deque>

namespace sim {

// The RTP of one channel (RFC 3550), without its socket. While the channel is on it returns the G.711 voice
// that it receives, cut anew to the channel's packet time, and sends and recognises keys (RFC 2833).
class rtp_echo {
public:
    explicit rtp_echo(std::uint32_t ssrc) : ssrc_(ssrc) {}

    void follow(const mg_channel& channel);
    // False for what is no key, and while the channel is not on.
    bool send_key(int payload_type, char key);

    // Takes a datagram of the peer. Gives the key when this is the first news of a key press.
    std::optional<char> receive(std::string_view datagram);

    // When take_due_packets() should be called next; none while the channel is not on.
    std::optional<board::time_point> next_tick() const { return next_tick_; }
    std::vector<std::string> take_due_packets();

private:
    struct outgoing_key {
        int payload_type = 0;
        std::uint8_t code = 0;
        std::uint32_t timestamp = 0;
        std::uint32_t samples_played = 0;
        int ends_sent = 0;
    };
    struct incoming_key {
        std::string identity; // timestamp, source and event code
        bool ended = false;
    };

    std::optional<char> receive_event(std::string_view header, std::string_view payload);
    std::optional<std::string> voice_packet();
    std::string key_packet();
    std::string header(int payload_type, bool marker, std::uint32_t timestamp);

    std::uint32_t ssrc_;
    std::uint16_t sequence_ = 0;
    std::uint32_t timestamp_ = 0;
    std::optional<board::time_point> next_tick_;

    int voice_type_ = 0;
    std::optional<int> event_type_;
    std::uint32_t packet_samples_ = 0;

    std::string voice_;
    bool talking_ = false;
    std::deque<outgoing_key> keys_;
    incoming_key last_key_;
};

} // namespace sim
