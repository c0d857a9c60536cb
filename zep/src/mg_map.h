#pragma once

#include "mgproto.h"

#include "zep/sip_stack/offer_answer.h"

#include <span>

// The codecs that the agent can use, by their names in SDP and at the media daemon.

namespace zep {

struct mg_item {
    std::string_view sdp_name;
    std::string_view mg_name;
    int payload_type = 0;
    int frame_bytes = 0;
    int frame_samples = 0;
    int ms_per_frame = 0;

    // Both describe the codec list that was built last.
    std::string offered_name; // the daemon's own name, such as "g729a"
    bool used = false;
};

// The first row whose name begins the text, or that has the payload type; null when there is none.
mg_item* find_mg_item_by_sdp(std::string_view encoding);
mg_item* find_mg_item_by_mg(std::string_view name);
mg_item* find_mg_item_by_pt(int payload_type);

// The codecs of the audio devices, in their order and each once, and then telephone events when keys go out
// by RFC 2833. The list is logged.
codec_context build_codec_list(std::span<const device_info> devices);

} // namespace zep
