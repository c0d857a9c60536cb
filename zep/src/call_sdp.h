#pragma once

#include "line.h"

// The SDP that a call sends. It names the RTP port of the call's media channel, so every builder gives null
// while that is not open.

namespace zep {

// The key line by which both ends agree on the fast cipher for the voice.
constexpr std::string_view fast_crypt_key_method = "X-ACrypt";

// Rebuilds the line's codec list from what its media daemon can do. 0, or -1 without a daemon.
int line_media_init(line& ln);

// The codecs that a call may use: its line's, or with the option "alias-codec" its account's.
const codec_context& call_codecs(const call& c);

// Whether the SDP has a fax stream and the line may carry one.
bool is_t38(const line& ln, const sdp_message_t& sdp);

// The offer of a call that the line places, which alone asks for the fast cipher, and any other offer.
sdp_ptr line_create_sdp(const call& c);
sdp_ptr line_create_sdp_with_call(const call& c);

// Serves as offer and as answer. Marks the call as switching to T.38.
sdp_ptr call_create_t38_sdp(call& c);

// The offer that holds a call. Advances the version of `local` past it, for the offer that resumes.
sdp_ptr line_create_hold_sdp(sdp_message_t& local);
sdp_ptr line_create_resume_sdp(const sdp_message_t& local);

// The audio answer, null when no codec fits. The agent takes over the packet time of the offer.
sdp_ptr line_create_local_sdp(call& c, const sdp_message_t& offer);

// The answer to any offer: T.38 or audio.
sdp_ptr call_create_local_sdp(call& c, const sdp_message_t& offer);

} // namespace zep
