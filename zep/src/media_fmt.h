#pragma once

#include "mgproto.h"

#include "zep/sip_stack/offer_answer.h"

// From SDP to the formats that describe a channel to the media daemon.

namespace zep {

// The codec that a negotiated stream uses: the first with a static payload type, else the first by name.
std::optional<media_fmt> get_audio_fmt(const audio_match& match);

// The fax parameters of the image stream, in the fields that the daemon reads them from.
media_fmt get_t38_fmt_from_sdp(const sdp_message_t& sdp);

} // namespace zep
