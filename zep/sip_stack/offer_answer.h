#pragma once

#include "sdp.h"

#include <string>
#include <vector>

// The offer/answer model of RFC 3264, for one audio stream.

namespace zep {

constexpr std::string_view telephone_event_encoding = "telephone-event/8000";

// A codec as SDP names it.
struct sdp_codec {
    int payload_type = 0;
    std::string encoding; // "PCMU/8000"
};

// The audio codecs that we offer and accept, in the order of our preference.
using codec_context = std::vector<sdp_codec>;

bool is_telephone_event(const sdp_codec& codec);

// Adds a payload and its rtpmap to a stream.
void sdp_add_codec(sdp_media_t& media, const sdp_codec& codec);

// A stream of the peer's and the codecs that it shares with us, in its order and with its numbers.
struct audio_match {
    const sdp_media_t* media = nullptr;
    codec_context codecs;
};

// The first plain RTP audio stream that shares a voice codec with us, by static payload type or by name.
std::optional<audio_match> osip_rfc3264_match(const codec_context& ours, const sdp_message_t& sdp);

// An answer without origin and address, with a stream for each offered one, and its stream for the match.
// That one has the codecs but no port yet; all others are refused with port 0.
struct audio_answer {
    sdp_ptr sdp;
    sdp_media_t* media = nullptr;
};
audio_answer osip_rfc3264_prepare_answer(const sdp_message_t& offer, const audio_match& match);

} // namespace zep
