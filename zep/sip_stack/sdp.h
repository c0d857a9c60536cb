#pragma once

#include "list_view.h"

#include <optional>
#include <string_view>

// Reading and changing session descriptions (RFC 4566). Names are compared without case, and texts point
// into the record.

namespace zep {

constexpr std::string_view sdp_content_type = "application/sdp";

// The connection address by which a peer puts a call on hold (RFC 2543, B.5).
constexpr std::string_view sdp_hold_address = "0.0.0.0";

// Whether a message claims to carry an SDP, and that SDP; null when it has none or it does not parse.
bool has_sdp(const osip_message_t& message);
sdp_ptr get_sdp(const osip_message_t& message);

list_view<sdp_media_t> sdp_medias(const sdp_message_t& sdp);
list_view<sdp_attribute_t> sdp_attributes(const sdp_media_t& media);
bool sdp_media_is(const sdp_media_t& media, std::string_view type);

// 0 for a stream that is switched off, and for a number that is no port.
int sdp_port(const sdp_media_t& media);

// The first stream that is not switched off, of one type or of any.
sdp_media_t* sdp_find_media(const sdp_message_t& sdp, std::string_view type = {});

// A stream's own connection address, else the session's; without a stream, that of the first one.
std::string_view sdp_connection_address(const sdp_message_t& sdp, const sdp_media_t* media = nullptr);
bool sdp_is_hold(const sdp_message_t& sdp);

// The value of the first attribute of that name; "" for one without a value.
std::optional<std::string_view> sdp_attribute(const sdp_media_t& media, std::string_view name);

// The encoding that an rtpmap gives to a payload type, such as "PCMU/8000"; empty when none does.
std::string_view sdp_encoding(const sdp_media_t& media, int payload_type);

// The payload type of the first rtpmap whose encoding begins so; -1 when there is none.
int sdp_payload_type(const sdp_media_t& media, std::string_view encoding);
int get_sdp_payload_type(const sdp_message_t& sdp, std::string_view type, std::string_view encoding);

// The first positive packet time of an audio stream, in ms; 0 when there is none.
int sdp_get_ptime(const sdp_message_t& sdp);

// The method of the key line of the first audio stream in use (of the first stream when none is); none when
// it has no such line.
std::optional<std::string_view> sdp_key_method(const sdp_message_t& sdp);

// A description with only its version and an unbounded time.
sdp_ptr sdp_create();
void sdp_set_origin(sdp_message_t& sdp, std::string_view user, std::string_view version,
                    std::string_view address, std::string_view session_name);
// On the stream that `sdp_key_method` reads.
void sdp_set_key_method(sdp_message_t& sdp, std::string_view method);

sdp_media_t& sdp_add_media(sdp_message_t& sdp, std::string_view type, int port, std::string_view protocol);
void sdp_set_port(sdp_media_t& media, int port);
void sdp_add_payload(sdp_media_t& media, std::string_view payload);
void sdp_add_attribute(sdp_media_t& media, std::string_view name, std::string_view value = {});

// One of "sendrecv", "sendonly", "recvonly" and "inactive". A stream without its own takes the session's.
std::string_view sdp_direction(const sdp_message_t& sdp, const sdp_media_t& media);
void sdp_set_direction(sdp_media_t& media, std::string_view direction);

} // namespace zep
