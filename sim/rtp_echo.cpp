#include "rtp_echo.h"

#include "board/bytes.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

using namespace std::chrono_literals;
using board::read_u8;

constexpr std::uint32_t SAMPLES_PER_MS = 8; // and in G.711 a sample is a byte
constexpr std::size_t MAX_WAITING_VOICE = 1000 * SAMPLES_PER_MS;
constexpr auto MAX_LAG = 1s;

// RFC 3550, 5.1
constexpr std::size_t HEADER_SIZE = 12;
constexpr unsigned VERSION_MASK = 0xC0;
constexpr unsigned VERSION_2 = 0x80;
constexpr unsigned PADDING = 0x20;
constexpr unsigned EXTENSION = 0x10;
constexpr unsigned CSRC_COUNT_MASK = 0x0F;
constexpr unsigned MARKER = 0x80;
constexpr unsigned PAYLOAD_TYPE_MASK = 0x7F;

// RFC 2833, 3.5, 3.6 and 3.10
constexpr std::string_view KEYS_BY_CODE = "0123456789*#ABCD";
constexpr std::size_t EVENT_SIZE = 4;
constexpr unsigned END_OF_EVENT = 0x80;
constexpr unsigned KEY_VOLUME = 10;
constexpr std::uint32_t KEY_SAMPLES = 100 * SAMPLES_PER_MS;
constexpr int END_PACKETS = 3;

// Empty for a datagram that is not well-formed RTP.
std::string_view payload_of(std::string_view datagram) {
    if (datagram.size() < HEADER_SIZE || (read_u8(datagram, 0) & VERSION_MASK) != VERSION_2)
        return {};
    const unsigned flags = read_u8(datagram, 0);
    std::size_t start = HEADER_SIZE + 4 * (flags & CSRC_COUNT_MASK);
    if (flags & EXTENSION)
        start += 4 + 4 * from_network(datagram.substr(std::min(start + 2, datagram.size()), 2));
    const std::size_t padding = flags & PADDING ? read_u8(datagram, datagram.size() - 1) : 0;
    if (start + padding > datagram.size())
        return {};
    return datagram.substr(start, datagram.size() - start - padding);
}

} // namespace

void rtp_echo::follow(const mg_channel& channel) {
    if (channel.enable != mg_switch::on || !channel.format || channel.is_t38()) {
        next_tick_.reset();
        voice_.clear();
        keys_.clear();
        talking_ = false;
        return;
    }
    if (std::exchange(voice_type_, channel.format->payload_type) != channel.format->payload_type)
        voice_.clear();
    event_type_ = channel.event_payload_type;
    packet_samples_ = channel.packet_ms() * SAMPLES_PER_MS;
    next_tick_ = next_tick_.value_or(board::now());
}

bool rtp_echo::send_key(int payload_type, char key) {
    const std::size_t code = KEYS_BY_CODE.find(key);
    if (!next_tick_ || code == std::string_view::npos)
        return false;
    keys_.push_back({.payload_type = payload_type, .code = static_cast<std::uint8_t>(code)});
    return true;
}

std::optional<char> rtp_echo::receive(std::string_view datagram) {
    const auto payload = payload_of(datagram);
    if (!next_tick_ || payload.empty())
        return std::nullopt;
    const int payload_type = static_cast<int>(read_u8(datagram, 1) & PAYLOAD_TYPE_MASK);
    if (payload_type == event_type_)
        return receive_event(datagram.substr(0, HEADER_SIZE), payload);
    if (payload_type == voice_type_ && voice_.size() < MAX_WAITING_VOICE)
        voice_ += payload;
    return std::nullopt;
}

// All packets of one press have its timestamp. A peer that replays a recording repeats even that for the
// next press, which then shows only by its marker.
std::optional<char> rtp_echo::receive_event(std::string_view header, std::string_view payload) {
    if (payload.size() < EVENT_SIZE || read_u8(payload, 0) >= KEYS_BY_CODE.size())
        return std::nullopt;
    const std::string identity = std::string(header.substr(4)) + payload[0];
    const bool ends = read_u8(payload, 1) & END_OF_EVENT;
    const bool starts = (read_u8(header, 1) & MARKER) && !ends;
    if (identity == last_key_.identity && !(starts && last_key_.ended)) {
        last_key_.ended = last_key_.ended || ends;
        return std::nullopt;
    }
    last_key_ = {identity, ends};
    return KEYS_BY_CODE[read_u8(payload, 0)];
}

std::vector<std::string> rtp_echo::take_due_packets() {
    std::vector<std::string> packets;
    if (!next_tick_)
        return packets;
    const auto now = board::now();
    auto tick = std::max(*next_tick_, now - MAX_LAG);
    for (; tick <= now; tick += 1ms * (packet_samples_ / SAMPLES_PER_MS)) {
        if (!keys_.empty())
            packets.push_back(key_packet());
        else if (auto packet = voice_packet())
            packets.push_back(std::move(*packet));
        timestamp_ += packet_samples_;
    }
    next_tick_ = tick;
    return packets;
}

// The marker opens a talk spurt (RFC 3551, 4.1).
std::optional<std::string> rtp_echo::voice_packet() {
    const bool was_talking = std::exchange(talking_, voice_.size() >= packet_samples_);
    if (!talking_)
        return std::nullopt;
    std::string packet = header(voice_type_, !was_talking, timestamp_) + voice_.substr(0, packet_samples_);
    voice_.erase(0, packet_samples_);
    return packet;
}

// A key takes the place of the voice for as long as it lasts.
std::string rtp_echo::key_packet() {
    voice_.clear();
    talking_ = false;

    outgoing_key& key = keys_.front();
    const bool starts = key.samples_played == 0;
    const bool ends = key.samples_played >= KEY_SAMPLES;
    if (starts)
        key.timestamp = timestamp_;
    if (!ends)
        key.samples_played += packet_samples_;
    std::string packet = header(key.payload_type, starts, key.timestamp) + to_network(key.code, 1) +
                         to_network((ends ? END_OF_EVENT : 0) | KEY_VOLUME, 1) +
                         to_network(key.samples_played, 2);
    if (ends && ++key.ends_sent == END_PACKETS)
        keys_.pop_front();
    return packet;
}

std::string rtp_echo::header(int payload_type, bool marker, std::uint32_t timestamp) {
    return to_network(VERSION_2, 1) +
           to_network((marker ? MARKER : 0) | (payload_type & PAYLOAD_TYPE_MASK), 1) +
           to_network(sequence_++, 2) + to_network(timestamp, 4) + to_network(ssrc_, 4);
}

} // namespace sim
