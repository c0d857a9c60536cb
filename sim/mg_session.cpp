#include "mg_session.h"

#include <algorithm>

namespace sim {
namespace {

constexpr int ERROR_CODE = 0;
constexpr int AUDIO_DEVICE = 1;
constexpr int DTMF_EVENT = 6;
constexpr int DEFAULT_PACKET_MS = 20;
constexpr std::int64_t LONGEST_PACKET_MS = 180; // of G.711, about what one Ethernet frame holds

// The local addresses in a request are passed over: they repeat the SDP, which may name a NAT.
mg_channel read_record(mg_reader& in) {
    mg_channel record;
    record.id = in.number(4);
    record.media_type = in.number(4);
    record.mode = in.number(1);
    in.address();
    in.address();
    record.remote_rtp = in.address();
    record.remote_rtcp = in.address();
    if (!in.at_end())
        record.format = in.format();
    return record;
}

// Always the whole channel, for the agent keeps nothing but the latest reply.
void write_record(mg_writer& out, const mg_channel& channel) {
    const auto& rtp = channel.local_rtp;
    out.number(channel.id, 4).number(channel.media_type, 4).number(channel.mode, 1);
    out.address(rtp).address(board::sock_address::ipv4(rtp.ip(), rtp.port() + 1));
    out.address(channel.remote_rtp).address(channel.remote_rtcp);
    if (channel.format)
        out.format(*channel.format);
}

} // namespace

int mg_channel::packet_ms() const {
    const std::int64_t ms = format ? std::int64_t{format->frames_per_packet} * format->ms_per_frame : 0;
    return ms > 0 ? static_cast<int>(std::min(ms, LONGEST_PACKET_MS)) : DEFAULT_PACKET_MS;
}

std::vector<mg_format> g711_codecs() {
    return {{"ulaw", 0, 64000, 8000, 8, 8, DEFAULT_PACKET_MS, 1},
            {"alaw", 8, 64000, 8000, 8, 8, DEFAULT_PACKET_MS, 1}};
}

std::string mg_error_reply(std::string_view text) {
    return mg_writer().number(ERROR_CODE, 1).bytes() + std::string(text) + '\0';
}

std::string mg_session::answer(std::string_view request) {
    try {
        mg_reader in(request);
        const int code = in.number(1);
        mg_writer out;
        serve(static_cast<mg_request>(code), in, out.number(code + 1, 1));
        return out.bytes();
    } catch (const mg_refusal& refusal) {
        return mg_error_reply(refusal.what());
    }
}

void mg_session::serve(mg_request request, mg_reader& in, mg_writer& out) {
    switch (request) {
    case mg_request::get_info:
        return get_info(out);
    case mg_request::open_channel:
        return open_channel(in, out);
    case mg_request::set_channel_info:
        return set_channel_info(in, out);
    case mg_request::set_channel_enable:
        return set_channel_enable(in);
    case mg_request::close_channel:
        return close_channel(in);
    case mg_request::send_event:
        return send_event(in);
    case mg_request::set_session_attr:
        return set_session_attr(in);
    }
    throw mg_refusal("unknown request");
}

void mg_session::get_info(mg_writer& out) const {
    constexpr int device_count = 1;
    out.name("mg").number(0, 2).number(device_count, 1);
    out.number(AUDIO_DEVICE, 1).name("echo").number(backend_.codecs.size(), 1);
    for (const auto& codec : backend_.codecs)
        out.format(codec);
}

// At this point the agent knows no peer yet. It names its SIP server in the place of the remote RTCP address.
void mg_session::open_channel(mg_reader& in, mg_writer& out) {
    const mg_channel record = read_record(in);
    if (state_.channels.contains(record.id))
        throw mg_refusal("channel is already open");
    mg_channel channel = updated({.id = record.id, .media_type = record.media_type}, record);
    auto carrier = backend_.open_carrier(state_.line, record.remote_rtcp);
    if (!carrier)
        throw mg_refusal("no RTP port");
    channel.local_rtp = carrier->local_rtp();
    carrier->follow(channel);
    write_record(out, channel);
    carriers_[channel.id] = std::move(carrier);
    state_.channels[channel.id] = channel;
}

void mg_session::set_channel_info(mg_reader& in, mg_writer& out) {
    mg_channel& channel = named_channel(in);
    channel = updated(channel, read_record(in));
    carriers_.at(channel.id)->follow(channel);
    write_record(out.number(channel.id, 4), channel);
}

void mg_session::set_channel_enable(mg_reader& in) {
    mg_channel& channel = named_channel(in);
    const int enable = in.number(1);
    if (enable > static_cast<int>(mg_switch::conference))
        throw mg_refusal("unknown enable value");
    channel.enable = static_cast<mg_switch>(enable);
    carriers_.at(channel.id)->follow(channel);
}

void mg_session::close_channel(mg_reader& in) {
    const int id = named_channel(in).id;
    carriers_.erase(id);
    state_.channels.erase(id);
}

void mg_session::send_event(mg_reader& in) {
    const int type = in.number(1);
    const mg_channel& channel = named_channel(in);
    const auto data = in.bytes(in.number(2));
    if (type != DTMF_EVENT || data.size() != 2)
        throw mg_refusal("unknown event");
    if (!carriers_.at(channel.id)->send_key(static_cast<unsigned char>(data[0]), data[1]))
        throw mg_refusal("key cannot be sent");
}

void mg_session::set_session_attr(mg_reader& in) {
    const std::string name(in.bytes(in.number(1)));
    const auto value = in.bytes(in.number(1));
    state_.attributes[name] = value;
}

mg_channel& mg_session::named_channel(mg_reader& in) {
    const auto found = state_.channels.find(in.number(4));
    if (found == state_.channels.end())
        throw mg_refusal("no such channel");
    return found->second;
}

// What a record leaves out stays as it was. The format "rfc2833" comes beside the codec, not in its place.
mg_channel mg_session::updated(mg_channel channel, const mg_channel& record) const {
    if (record.format && record.format->name == "rfc2833") {
        channel.event_payload_type = record.format->payload_type;
        return channel;
    }
    if (record.format) {
        if (!record.is_t38() && std::ranges::count(backend_.codecs, record.codec(), &mg_format::name) == 0)
            throw mg_refusal("unknown codec " + record.codec());
        channel.format = record.format;
    }
    if (!record.remote_rtp.empty()) {
        channel.remote_rtp = record.remote_rtp;
        channel.remote_rtcp = record.remote_rtcp;
    }
    channel.mode = record.mode;
    return channel;
}

} // namespace sim
