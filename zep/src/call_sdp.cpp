#include "call_sdp.h"

#include "app.h"
#include "log.h"
#include "mg_map.h"
#include "phone_media.h"

#include "board/text.h"

#include <algorithm>

namespace zep {
namespace {

std::optional<board::sock_address> local_rtp_address(const call& c) {
    const channel_info* channel = call_get_channel_info(c);
    if (!channel || channel->local_rtp.empty()) {
        LOG_TEXT("cannot get channel info");
        return std::nullopt;
    }
    return channel->local_rtp;
}

void set_origin(sdp_message_t& sdp, const phone& ph, const board::sock_address& rtp) {
    const bool named = ph.s_user_agent && !ph.s_user_agent->empty();
    sdp_set_origin(sdp, named ? *ph.s_user_agent : "VRN", std::to_string(board::wall_time()), rtp.host(),
                   named ? *ph.s_user_agent : "VRN Session");
}

void ask_for_fast_crypt(sdp_message_t& sdp) {
    if (options.gi_fast_crypt)
        sdp_set_key_method(sdp, fast_crypt_key_method);
}

void sdp_set_acrypt_key(sdp_message_t& answer, const sdp_message_t& offer) {
    if (sdp_key_method(offer) == fast_crypt_key_method)
        ask_for_fast_crypt(answer);
}

// Adds the keys that a telephone event may be, and the packet time.
void filter_sdp(sdp_media_t& audio, const phone& ph) {
    const int event_type = sdp_payload_type(audio, telephone_event_encoding);
    if (event_type >= 0)
        sdp_add_attribute(audio, "fmtp", strformat("%d 0-15", event_type));
    if (ph.gi_set_ptime > 0)
        sdp_add_attribute(audio, "ptime", std::to_string(ph.gi_set_ptime));
}

// Only the stream that we take has a port; the others stay in the answer, refused.
void media_port_set(const audio_answer& answer, int port) {
    sdp_set_port(*answer.media, port);
}

// When keys go out by RFC 2833, the answer says so even to a peer that did not offer it.
void insist_on_telephone_event(codec_context& codecs, int payload_type) {
    const bool absent = std::ranges::none_of(codecs, [&](const sdp_codec& codec) {
        return is_telephone_event(codec) || codec.payload_type == payload_type;
    });
    if (absent && options.gi_outband_dtmf_type == DTMF_RFC2833)
        codecs.push_back({payload_type, std::string(telephone_event_encoding)});
}

void adopt_ptime(phone& ph, const sdp_message_t& offer) {
    if (const int ptime = sdp_get_ptime(offer); ptime > 0)
        ph.gi_set_ptime = ptime;
}

} // namespace

int line_media_init(line& ln) {
    const media_gateway_info* info = mgcli_getinfo(ln.pst_mg_client.get());
    if (!info) {
        LOG_TEXT("get mg info error!");
        return -1;
    }
    ln.pst_codec_ctx = build_codec_list(info->devices);
    return 0;
}

const codec_context& call_codecs(const call& c) {
    return options.gi_alias_codec && c.pst_alias ? c.pst_alias->pst_codec_ctx : c.parent.pst_codec_ctx;
}

bool is_t38(const line& ln, const sdp_message_t& sdp) {
    return ln.i_t38_allowed && sdp_find_media(sdp, "image");
}

sdp_ptr line_create_sdp(const call& c) {
    sdp_ptr offer = line_create_sdp_with_call(c);
    if (offer)
        ask_for_fast_crypt(*offer);
    return offer;
}

sdp_ptr line_create_sdp_with_call(const call& c) {
    const auto rtp = local_rtp_address(c);
    if (!rtp || std::ranges::all_of(call_codecs(c), is_telephone_event))
        return nullptr;
    sdp_ptr offer = sdp_create();
    set_origin(*offer, phone_of(c), *rtp);
    sdp_media_t& audio = sdp_add_media(*offer, "audio", rtp->port(), "RTP/AVP");
    for (const sdp_codec& codec : call_codecs(c))
        sdp_add_codec(audio, codec);
    filter_sdp(audio, phone_of(c));
    return offer;
}

sdp_ptr call_create_t38_sdp(call& c) {
    const auto rtp = local_rtp_address(c);
    if (!rtp)
        return nullptr;
    sdp_ptr sdp = sdp_create();
    set_origin(*sdp, phone_of(c), *rtp);
    sdp_add_payload(sdp_add_media(*sdp, "image", rtp->port(), "udptl"), "t38");
    ask_for_fast_crypt(*sdp);
    c.i_t38_active = true;
    return sdp;
}

sdp_ptr line_create_hold_sdp(sdp_message_t& local) {
    sdp_ptr hold = clone_of(&local);
    sdp_media_t* stream = hold ? sdp_find_media(*hold) : nullptr;
    if (!stream)
        return nullptr;
    const long long version = std::atoll(local.o_sess_version);
    set_text(hold->o_sess_version, std::to_string(version + 1));
    set_text(local.o_sess_version, std::to_string(version + 2));
    set_text(hold->c_connection->c_addr, sdp_hold_address);
    sdp_set_direction(*stream, "sendonly");
    return hold;
}

sdp_ptr line_create_resume_sdp(const sdp_message_t& local) {
    sdp_ptr resume = clone_of(&local);
    if (sdp_media_t* stream = resume ? sdp_find_media(*resume) : nullptr)
        sdp_set_direction(*stream, "sendrecv");
    return resume;
}

sdp_ptr line_create_local_sdp(call& c, const sdp_message_t& offer) {
    const auto rtp = local_rtp_address(c);
    if (!rtp)
        return nullptr;
    auto match = osip_rfc3264_match(call_codecs(c), offer);
    if (!match) {
        LOG_TEXT("no match audio codec");
        return nullptr;
    }
    adopt_ptime(phone_of(c), offer);
    insist_on_telephone_event(match->codecs, c.i_dtmf_payload_type);

    audio_answer answer = osip_rfc3264_prepare_answer(offer, *match);
    set_origin(*answer.sdp, phone_of(c), *rtp);
    media_port_set(answer, rtp->port());
    sdp_set_acrypt_key(*answer.sdp, offer);
    filter_sdp(*answer.media, phone_of(c));
    return std::move(answer.sdp);
}

sdp_ptr call_create_local_sdp(call& c, const sdp_message_t& offer) {
    if (!is_t38(c.parent, offer))
        return line_create_local_sdp(c, offer);
    adopt_ptime(phone_of(c), offer);
    return call_create_t38_sdp(c);
}

} // namespace zep
