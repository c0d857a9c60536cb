#include "offer_answer.h"

#include "zep/src/log.h"

#include "board/text.h"
#include "zep/src/options.h"

#include <algorithm>

namespace zep {
namespace {

using board::view;

// RFC 3551, section 6.
constexpr int last_payload_type = 127;

list_view<char> payloads_of(const sdp_media_t& media) {
    return list_view<char>(media.m_payloads);
}

bool is_plain_audio(const sdp_media_t& media) {
    return sdp_media_is(media, "audio") && sdp_port(media) != 0 &&
           board::to_upper(view(media.m_proto)).find("SAVP") == std::string::npos;
}

// A channel count may follow the clock rate; one channel is the default.
bool is_same_encoding(std::string_view theirs, const std::string& ours) {
    return board::iequals(theirs, ours) || board::iequals(theirs, ours + "/1");
}

const sdp_codec* find_codec(const codec_context& ours, int payload_type, std::string_view encoding) {
    const auto found = std::ranges::find_if(ours, [&](const sdp_codec& codec) {
        const bool is_static = payload_type < first_dynamic_payload_type && !is_telephone_event(codec);
        return (is_static && codec.payload_type == payload_type) ||
               is_same_encoding(encoding, codec.encoding);
    });
    return found == ours.end() ? nullptr : &*found;
}

codec_context shared_codecs(const codec_context& ours, const sdp_media_t& media) {
    codec_context shared;
    for (const char& payload : payloads_of(media)) {
        const int payload_type = board::to_int(&payload);
        if (!board::is_digit(payload) || payload_type > last_payload_type ||
            std::ranges::count(shared, payload_type, &sdp_codec::payload_type) != 0)
            continue;
        if (const sdp_codec* codec = find_codec(ours, payload_type, sdp_encoding(media, payload_type)))
            shared.push_back({payload_type, codec->encoding});
    }
    return shared;
}

// RFC 3264, 6.1. Sending and receiving needs no attribute.
void answer_direction(sdp_media_t& answer, std::string_view offered) {
    if (board::iequals(offered, "sendonly"))
        sdp_set_direction(answer, "recvonly");
    else if (board::iequals(offered, "recvonly"))
        sdp_set_direction(answer, "sendonly");
    else if (board::iequals(offered, "inactive"))
        sdp_set_direction(answer, "inactive");
}

} // namespace

bool is_telephone_event(const sdp_codec& codec) {
    return codec.encoding == telephone_event_encoding;
}

void sdp_add_codec(sdp_media_t& media, const sdp_codec& codec) {
    sdp_add_payload(media, std::to_string(codec.payload_type));
    sdp_add_attribute(media, "rtpmap", strformat("%d %s", codec.payload_type, codec.encoding));
}

std::optional<audio_match> osip_rfc3264_match(const codec_context& ours, const sdp_message_t& sdp) {
    for (const auto& media : sdp_medias(sdp)) {
        if (!is_plain_audio(media))
            continue;
        codec_context shared = shared_codecs(ours, media);
        if (!std::ranges::all_of(shared, is_telephone_event))
            return audio_match{&media, std::move(shared)};
        if (!shared.empty())
            LOG_TEXT("only dtmf payload matched!");
    }
    return std::nullopt;
}

audio_answer osip_rfc3264_prepare_answer(const sdp_message_t& offer, const audio_match& match) {
    audio_answer answer{.sdp = sdp_create()};
    for (const auto& offered : sdp_medias(offer)) {
        sdp_media_t& media = sdp_add_media(*answer.sdp, view(offered.m_media), 0, view(offered.m_proto));
        if (&offered == match.media) {
            answer.media = &media;
            continue;
        }
        // A refused stream keeps its place and its formats (RFC 3264, 6).
        for (const char& payload : payloads_of(offered))
            sdp_add_payload(media, &payload);
    }
    for (const sdp_codec& codec : match.codecs) {
        LOG_VALUES("media:%s:%s:%s", match.media->m_media, match.media->m_proto, codec.encoding);
        sdp_add_codec(*answer.media, codec);
    }
    answer_direction(*answer.media, sdp_direction(offer, *match.media));
    return answer;
}

} // namespace zep
