#pragma once

#include "call.h"

#include <optional>

// The voice of a call, which the line's media daemon carries. Results are 0 or -1.

namespace zep {

struct phone;

// Which SDP a set-up follows: the one that we sent, or the peer's.
enum class from_sdp { local, remote };

// Who has offered T.38; the daemon wants to know.
enum t38_offerer { T38_WE_OFFERED = 0, T38_PEER_OFFERED = 1 };

// These open a session with one channel, in the place of any that the call has. The daemon takes the local
// address from which it would reach `toward`; phone_open_media names the server.
int call_open_media(call& c, const board::sock_address& toward);
int phone_open_media(call& c);

int phone_close_channel(call& c);
int phone_close_media(call& c);

// The channel as the daemon last described it; null when it is not open.
const channel_info* call_get_channel_info(const call& c);

// These describe the channel, and then switch it on or off as told.
int phone_init_media(call& c, from_sdp source, mg_enable enable = MG_CHANNEL_ON);
int phone_init_t38_media(call& c, from_sdp source, t38_offerer offerer);

// Starts the voice or fax that we have answered to the peer's offer.
int phone_start_answered_media(call& c);

// These only describe it.
int phone_set_channel_info(call& c);
int phone_set_t38_channel_info(call& c, t38_offerer offerer);

// Replaces the voice channel by a fax channel that is switched on. On failure the call is left without media.
constexpr int T38_NO_MEDIA = -2; // no new channel could be opened
int phone_switch_to_t38(call& c, t38_offerer offerer);

int phone_enable_media(call& c);
int phone_disable_media(call& c);
int phone_enable_media_conf(call& c);

// The address of "host" or "host:port", blocking if it is not cached. When the host cannot be resolved, the
// account's proxy stands in for it.
std::optional<in_addr_t> sdp_c_addr_resolver(phone& ph, std::string_view host,
                                             const alias* account = nullptr);

} // namespace zep
