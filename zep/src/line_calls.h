#pragma once

#include "line.h"

// How calls move between a line's handset and its pending list, and how they leave the line.

namespace zep {

// Ends a call in the way that its progress asks for (BYE, CANCEL, or that refusal to a caller), and releases
// it.
void hang_up(call& c, int refusal = SIP_BUSY_HERE);
void hang_up_current_call(line& ln);

// Releases the current call without a word to its peer.
void release_current_call(line& ln);

// The peer has ended a call with BYE or CANCEL: tells its line and releases it.
void line_call_ended_by_peer(call& c);

// Our re-INVITE in the call has been refused, and the session is as it was before it: tells the line.
void line_reinvite_refused(call& c);

// Lets an incoming call wait on a busy line, for as long as it could ring on an idle one.
void line_queue_waiting_call(call& c);

// Holds the current call and makes it the first or the last pending one. On failure nothing changes.
enum class pending_end { front, back };
int hold_current_call(line& ln, pending_end where);
// The same without the re-INVITE.
void put_current_call_on_hold(line& ln, pending_end where);

// Makes a call the current one, and answers it if it waits or resumes it if it is held. One that cannot be
// resumed becomes the first pending call.
int take_call(line& ln, call& c);

// The pending call with the Call-ID that the channel has named, which is then forgotten; or null.
call* selected_pending_call(line& ln);

// Moves the current call, if any, to the front of the pending list without telling its peer.
void set_current_call_aside(line& ln);

} // namespace zep
