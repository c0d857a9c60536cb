#pragma once

#include "call.h"

// What a call learns from the headers of the peer's messages.

namespace zep {

void get_vos_key(const osip_message_t& message, call& c);
void get_remote_party_id(const osip_message_t& message, call& c);
void get_p_asserted_identity(const osip_message_t& message, call& c);
void get_remote_party_outband_dtmf_type(const osip_message_t& message, call& c);

// The ring cadence that an INVITE asks for with "Alert-Info: <3>"; 1 when it names none.
int get_ring_pattern(const osip_message_t& invite);

} // namespace zep
