#include "phone_media.h"

#include "app.h"
#include "call_sdp.h"
#include "log.h"
#include "media_fmt.h"

#include "board/text.h"

namespace zep {
namespace {

constexpr int voice_channel = 1;
constexpr int lookup_timeout_seconds = 5;
constexpr int t38_transferred_tcf = 1;

mgcli* client_of(const call& c) {
    return c.parent.pst_mg_client.get();
}

int failed() {
    LOG_FAILED();
    return -1;
}

// Tells the daemon which cipher the voice needs.
void set_session_attrs(const call& c) {
    const auto set = [&](std::string_view name, std::string_view value) {
        mgcli_set_session_attr(client_of(c), c.i_media_session, name, value);
    };
    if (options.gi_fast_crypt && c.pst_remote_sdp) {
        if (const auto method = sdp_key_method(*c.pst_remote_sdp))
            set("crypt", method == fast_crypt_key_method ? fast_crypt_key_method : "");
    }
    if (options.gi_vos_crypt) {
        set("callReferenceValue", std::to_string(c.vos_key));
        set("crypt", "VOS2000");
    }
    if (options.gi_n2c_crypt)
        set("crypt", "N2C");
    if (options.gi_ecm_crypt)
        set("crypt", "ECM");
}

int switch_channel(const call& c, mg_enable enable) {
    if (mgcli_set_channel_enable(client_of(c), c.i_media_session, c.i_media_channel, enable) == 0)
        return 0;
    LOG_CHECKPOINT();
    return -1;
}

channel_info audio_channel(const call& c) {
    return {.id = c.i_media_channel, .media_type = MG_MEDIA_AUDIO, .mode = MG_MODE_SEND_RECEIVE};
}

// RTCP takes the port after that of RTP (RFC 3550, 11).
void set_address_pair(board::sock_address& rtp, board::sock_address& rtcp, in_addr_t ip, int port) {
    rtp = board::sock_address::ipv4(ip, port);
    rtcp = board::sock_address::ipv4(ip, port + 1);
}

bool set_remote_addresses(channel_info& info, call& c, const sdp_media_t* stream) {
    const std::string_view host = stream ? sdp_connection_address(*c.pst_remote_sdp, stream) : "";
    const auto ip = host.empty() ? std::nullopt : sdp_c_addr_resolver(phone_of(c), host, c.pst_alias);
    if (!ip)
        return false;
    set_address_pair(info.remote_rtp, info.remote_rtcp, *ip, sdp_port(*stream));
    return true;
}

bool set_local_addresses(channel_info& info, const call& c, std::string_view type) {
    const sdp_media_t* stream = c.pst_local_sdp ? sdp_find_media(*c.pst_local_sdp, type) : nullptr;
    const auto ip =
        stream ? board::parse_ipv4(sdp_connection_address(*c.pst_local_sdp, stream)) : std::nullopt;
    if (!ip)
        return false;
    set_address_pair(info.local_rtp, info.local_rtcp, *ip, sdp_port(*stream));
    return true;
}

int describe_channel(const call& c, const channel_info& info) {
    return mgcli_set_channel_info(client_of(c), c.i_media_session, c.i_media_channel, info);
}

// The codec comes from `negotiated`, the address always from the peer's SDP.
int describe_audio(call& c, const sdp_message_t* negotiated, channel_info info) {
    set_session_attrs(c);
    if (!negotiated || !c.pst_remote_sdp)
        return failed();
    const auto codecs = osip_rfc3264_match(call_codecs(c), *negotiated);
    const auto remote = osip_rfc3264_match(call_codecs(c), *c.pst_remote_sdp);
    info.fmt = codecs && remote ? get_audio_fmt(*codecs) : std::nullopt;
    if (!info.fmt) {
        LOG_TEXT("No match codec with MG");
        return -1;
    }
    if (!set_remote_addresses(info, c, remote->media))
        return failed();
    LOG_VALUES("addr:%s  port:%d  type:%d type_name:%s rate:%d", info.remote_rtp.host(),
               info.remote_rtp.port(), info.fmt->payload_type, info.fmt->name, info.fmt->clock_rate);
    return describe_channel(c, info);
}

int describe_t38(call& c, const sdp_message_t* parameters, t38_offerer offerer, channel_info info) {
    set_session_attrs(c);
    if (!parameters || !c.pst_remote_sdp ||
        !set_remote_addresses(info, c, sdp_find_media(*c.pst_remote_sdp, "image")))
        return failed();
    info.fmt = get_t38_fmt_from_sdp(*parameters);
    info.fmt->bit_rate = offerer;
    info.fmt->clock_rate = t38_transferred_tcf;
    LOG_VALUES("fmt.name=%s", info.fmt->name);
    c.i_t38_active = false;
    return describe_channel(c, info) == 0 ? 0 : failed();
}

// Keys are sent with the number that the peer has given to telephone events.
int phone_set_rfc2833_channel_info(call& c) {
    LOG_CHECKPOINT();
    const int payload_type = get_sdp_payload_type(*c.pst_remote_sdp, "audio", telephone_event_encoding);
    if (payload_type < 0)
        return failed();
    c.i_dtmf_payload_type = payload_type;
    const media_fmt fmt{.name = "rfc2833", .payload_type = payload_type};
    LOG_VALUES("name:%s payload type:%d", fmt.name, fmt.payload_type);
    return describe_channel(c, {.id = c.i_media_channel, .media_type = MG_MEDIA_AUDIO, .fmt = fmt});
}

std::optional<in_addr_t> known_address(const resolver& names, std::string_view host) {
    const auto dotted = board::parse_ipv4(host);
    return dotted ? dotted : resolver_lookup(names, host);
}

} // namespace

int call_open_media(call& c, const board::sock_address& toward) {
    phone_close_media(c);
    if (!client_of(c) || c.i_released)
        return -1;
    LOG_TEXT("open media");
    c.i_media_session = mgcli_create_session(client_of(c));
    if (!c.i_media_session)
        return failed();
    LOG_VALUES("session id = %d", c.i_media_session.slot);
    c.i_media_channel = voice_channel;
    set_session_attrs(c);

    channel_info info = audio_channel(c);
    info.remote_rtcp = toward;
    if (mgcli_open_channel(client_of(c), c.i_media_session, info) < 0) {
        LOG_TEXT("open channel error!");
        phone_close_media(c);
        return -1;
    }
    return 0;
}

int phone_open_media(call& c) {
    return call_open_media(c, phone_of(c).st_server_addr);
}

int phone_close_channel(call& c) {
    if (mgcli_close_channel(client_of(c), c.i_media_session, c.i_media_channel) == 0)
        return 0;
    LOG_CHECKPOINT();
    return -1;
}

int phone_close_media(call& c) {
    if (c.i_media_session) {
        LOG_TEXT("phone close media");
        mgcli_close_session(client_of(c), std::exchange(c.i_media_session, {}));
    }
    return 0;
}

const channel_info* call_get_channel_info(const call& c) {
    return mgcli_get_channel_info(client_of(c), c.i_media_session, c.i_media_channel);
}

int phone_init_media(call& c, from_sdp source, mg_enable enable) {
    LOG_TEXT("phone init media");
    const bool fresh = source == from_sdp::remote;
    const sdp_ptr answer = fresh && c.pst_remote_sdp ? line_create_local_sdp(c, *c.pst_remote_sdp) : nullptr;
    if (describe_audio(c, fresh ? answer.get() : c.pst_local_sdp.get(), audio_channel(c)) != 0)
        return -1;
    if (enable != MG_CHANNEL_OFF && switch_channel(c, enable) != 0)
        return -1;
    phone_set_rfc2833_channel_info(c);
    return 0;
}

int phone_init_t38_media(call& c, from_sdp source, t38_offerer offerer) {
    LOG_TEXT("phone init T38Fax media");
    const bool local = source == from_sdp::local;
    LOG_TEXT("%s", local ? "use local sdp" : "use remote sdp");
    if (describe_t38(c, (local ? c.pst_local_sdp : c.pst_remote_sdp).get(), offerer, audio_channel(c)) != 0)
        return -1;
    return switch_channel(c, MG_CHANNEL_ON);
}

int phone_start_answered_media(call& c) {
    return c.i_t38_active ? phone_init_t38_media(c, from_sdp::local, T38_PEER_OFFERED)
                          : phone_init_media(c, from_sdp::local);
}

int phone_set_channel_info(call& c) {
    LOG_CHECKPOINT();
    channel_info info = audio_channel(c);
    if (!set_local_addresses(info, c, "audio"))
        return failed();
    if (describe_audio(c, c.pst_remote_sdp.get(), info) != 0)
        return -1;
    phone_set_rfc2833_channel_info(c);
    return 0;
}

int phone_set_t38_channel_info(call& c, t38_offerer offerer) {
    LOG_CHECKPOINT();
    channel_info info = audio_channel(c);
    return set_local_addresses(info, c, "image") ? describe_t38(c, c.pst_remote_sdp.get(), offerer, info)
                                                 : failed();
}

int phone_switch_to_t38(call& c, t38_offerer offerer) {
    phone_close_channel(c);
    if (phone_open_media(c) != 0) {
        LOG_FAILED();
        return T38_NO_MEDIA;
    }
    if (phone_set_t38_channel_info(c, offerer) != 0) {
        phone_close_media(c);
        return failed();
    }
    phone_enable_media(c);
    return 0;
}

int phone_enable_media(call& c) {
    LOG_TEXT("enable media");
    set_session_attrs(c);
    return switch_channel(c, MG_CHANNEL_ON);
}

int phone_disable_media(call& c) {
    return switch_channel(c, MG_CHANNEL_OFF);
}

int phone_enable_media_conf(call& c) {
    if (switch_channel(c, MG_CHANNEL_OFF) != 0) {
        LOG_TEXT("disable media error!");
        return -1;
    }
    if (switch_channel(c, MG_CHANNEL_CONFERENCE) != 0) {
        LOG_TEXT("enable conference error!");
        return -1;
    }
    return 0;
}

std::optional<in_addr_t> sdp_c_addr_resolver(phone& ph, std::string_view host, const alias* account) {
    resolver& names = app_of(ph).st_resolver;
    const std::string_view name = board::cut(host, ':').head;
    if (const auto ip = known_address(names, name))
        return ip;
    if (const auto ip = resolver_instant_go(names, name, lookup_timeout_seconds))
        return ip;
    LOG_VALUES("get server domain %s error!", name);
    return account ? known_address(names, board::cut(account->s_proxy, ':').head) : std::nullopt;
}

} // namespace zep
