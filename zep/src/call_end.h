#pragma once

#include "call.h"

// The ends of a call that its line has not asked for.

namespace zep {

// The peer has gone. Tells whoever holds the call, its line or a transfer, and releases it.
void call_peer_ended(call& c);

// Hangs up an answered call that cannot go on. To its holder that is as if the peer had.
void call_drop(call& c);

// Our INVITE has not led to a call.
void call_invite_failed(call& c);

// Our re-INVITE has been refused for good with `status`, or never answered (0).
void call_reinvite_failed(call& c, int status);

// A caller that never acknowledges our 200 is hung up (RFC 3261, 13.3.1.4).
void call_await_ack(call& c);
void call_ack_received(call& c);

} // namespace zep
