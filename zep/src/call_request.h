#pragma once

#include "call.h"

// Sending the requests of a call.

namespace zep {

// The account that a call's requests use: its own, else its line's, else a registered one.
alias* call_get_alias(const call& c);

// With the option "auth-mode", repeats the call's last credentials in the hope of saving a challenge.
void call_add_saved_credentials(const call& c, osip_message_t& request);

// Starts the transaction of the call's INVITE, or of its re-INVITE while one is pending. 0 or -1.
int call_send_invite(call& c, message_ptr invite);

// Sends the BYE and leaves the call to the caller. 0 or -1.
int call_send_bye(call& c);

// Sends the INVITE or re-INVITE that has met a 401 or 407 again, with credentials. 0 or -1.
int call_answer_challenge(call& c, const osip_message_t& challenged, const osip_message_t& challenge);

} // namespace zep
