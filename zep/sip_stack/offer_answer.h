#pragma once

#include <string>
#include <vector>

namespace zep {

constexpr std::string_view telephone_event_encoding = "telephone-event/8000";

// A codec as SDP names it.
struct sdp_codec {
    int payload_type = 0;
    std::string encoding; // "PCMU/8000"
};

// The audio codecs that we offer and accept, in the order of our preference.
using codec_context = std::vector<sdp_codec>;

} // namespace zep
