/*
 * Keeps the table that links SDP names, payload types and daemon names, and builds the agent's
 * codec list from it. build_codec_list clears the marks, then walks the audio devices and notes in
 * each matching row that it is taken and under which name. The table is shared by the whole
 * process, so a new build overwrites the notes of the last one, and the find functions return
 * pointers into it.
 */
#include "mg_map.h"

#include "log.h"
#include "options.h"

#include "board/text.h"

#include <algorithm>

namespace zep {
namespace {

// clang-format off
mg_item mg_map[] = {
    // SDP       daemon  type  bytes/frame  samples/frame  ms/frame
    {"PCMU/8000", "ulaw",  0,   8,           0,              1},
    {"GSM/8000",  "gsm",   3,  33,           0,             20},
    {"G723/8000", "g723",  4,  24,           0,             30},
    {"PCMA/8000", "alaw",  8,   8,           0,              1},
    {"G729/8000", "g729", 18,  10,           0,             10},
};
// clang-format on

template <class Match>
mg_item* find_mg_item(Match match) {
    mg_item* const found = std::ranges::find_if(mg_map, match);
    return found == std::end(mg_map) ? nullptr : found;
}

// Leaves offered_name as it was; used tells whether the latest build has set it.
void mg_map_reset() {
    for (mg_item& row : mg_map)
        row.used = false;
}

void mg_map_print() {
    for (const mg_item& row : mg_map)
        LOG_VALUES("%s\t%s\t%s\t%d", row.sdp_name, row.mg_name, row.offered_name, row.used);
}

void add_media(codec_context& codecs, int payload_type, std::string_view encoding) {
    LOG_VALUES("%d %s", payload_type, encoding);
    codecs.push_back({payload_type, std::string(encoding)});
}

void add_device_codecs(codec_context& codecs, const device_info& device) {
    for (const media_fmt& fmt : device.fmts) {
        mg_item* row = find_mg_item_by_mg(fmt.name);
        // Formats without a row are skipped. If a device offers both "g729" and "g729a", they
        // share a row, and the one listed first gives its name.
        if (!row || row->used)
            continue;
        row->offered_name = fmt.name;
        row->used = true;
        add_media(codecs, row->payload_type, row->sdp_name);
    }
}

} // namespace

mg_item* find_mg_item_by_sdp(std::string_view encoding) {
    // The row's name has to begin the given text, in any letter case, so "pcmu/8000/1" still finds
    // PCMU.
    return find_mg_item([&](const mg_item& row) { return board::istarts_with(encoding, row.sdp_name); });
}

mg_item* find_mg_item_by_mg(std::string_view name) {
    // Case matters here, unlike in SDP names; "g729a" finds the row "g729".
    return find_mg_item([&](const mg_item& row) { return name.starts_with(row.mg_name); });
}

mg_item* find_mg_item_by_pt(int payload_type) {
    return find_mg_item([&](const mg_item& row) { return row.payload_type == payload_type; });
}

codec_context build_codec_list(std::span<const device_info> devices) {
    codec_context codecs;
    mg_map_reset();
    for (const device_info& device : devices)
        if (board::iequals(device.type, "audio"))
            add_device_codecs(codecs, device);
    // Telephone events have no row in the table; their payload type comes from the options.
    if (options.gi_outband_dtmf_type == DTMF_RFC2833)
        add_media(codecs, options.gi_dtmf_pt, telephone_event_encoding);
    mg_map_print();
    return codecs;
}

} // namespace zep
