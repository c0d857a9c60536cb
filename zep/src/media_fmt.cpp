/*
 * Translates negotiated SDP into media_fmt records. For audio, a row of the codec table is chosen
 * first, and its sizes are then combined with the stream's ptime; for fax, the T.38 attributes of
 * the image stream are read directly.
 */
#include "media_fmt.h"

#include "log.h"
#include "mg_map.h"

#include "board/text.h"

#include <algorithm>

namespace zep {
namespace {

// The first pass wants both the number and the name to match a row, so a static number used for
// another codec is passed over. It covers the whole list before names alone count: with 96
// GSM/8000 ahead of 0 PCMU/8000, PCMU is chosen.
const mg_item* choose_codec(const codec_context& codecs) {
    for (const sdp_codec& codec : codecs) {
        const mg_item* row = find_mg_item_by_pt(codec.payload_type);
        if (row && row->sdp_name == codec.encoding) {
            LOG_VALUES("find payload type: %d", codec.payload_type);
            return row;
        }
    }
    for (const sdp_codec& codec : codecs) {
        LOG_VALUES("li_type=%d", codec.payload_type);
        if (const mg_item* row = find_mg_item_by_sdp(codec.encoding))
            return row;
    }
    return nullptr;
}

int frames_per_packet(const mg_item& row, const sdp_media_t& media) {
    const auto ptime = sdp_attribute(media, "ptime");
    if (!ptime)
        return row.frame_samples;
    // Rounds to the nearest whole frame, in 64 bits so that adding half a frame cannot overflow.
    // With 30 ms frames, a ptime of 50 gives 65 / 30 = 2, and a ptime of 0 gives 0, which is
    // raised to 1.
    const std::int64_t rounded = std::int64_t{board::to_int(*ptime)} + row.ms_per_frame / 2;
    return static_cast<int>(std::max<std::int64_t>(rounded / row.ms_per_frame, 1));
}

} // namespace

std::optional<media_fmt> get_audio_fmt(const audio_match& match) {
    const mg_item* row = choose_codec(match.codecs);
    if (!row)
        return std::nullopt;
    LOG_VALUES("name=%s %s", row->sdp_name, row->offered_name);
    // The name is the one that the daemon's device gave when the codec list was last built. The
    // clock rate is what follows the slash, so "PCMA/8000" gives 8000.
    return media_fmt{
        .name = row->offered_name,
        .payload_type = row->payload_type,
        .clock_rate = board::to_int(board::cut(row->sdp_name, '/').tail.value_or("")),
        .bytes_per_frame = row->frame_bytes,
        .frames_per_packet = frames_per_packet(*row, *match.media),
        .ms_per_frame = row->ms_per_frame,
    };
}

media_fmt get_t38_fmt_from_sdp(const sdp_message_t& sdp) {
    const sdp_media_t* image = sdp_find_media(sdp, "image");
    const auto text = [&](std::string_view name) {
        return image ? sdp_attribute(*image, name).value_or("") : "";
    };
    const auto number = [&](std::string_view name) { return board::to_int(text(name), 0); };
    // Any nonzero value sets the bit. Fill bit removal and MMR without JBIG give 32 + 128 = 160.
    const auto flag = [&](std::string_view name, int bit) { return (number(name) != 0 ? 1 : 0) << bit; };
    return {
        .name = "t38fax",
        .payload_type = number("T38FaxVersion"),
        .bit_rate = flag("T38FaxFillBitRemoval", 5) | flag("T38FaxTranscodingJBIG", 6) |
                    flag("T38FaxTranscodingMMR", 7),
        .clock_rate = board::iequals(text("T38FaxRateManagement"), "transferredTCF") ? 1 : 0,
        .bytes_per_frame = number("T38FaxMaxBuffer"),
        .samples_per_frame = number("T38FaxMaxDatagram"),
        .frames_per_packet = board::iequals(text("T38FaxUdpEC"), "t38UDPFEC") ? 1 : 0,
    };
}

} // namespace zep
