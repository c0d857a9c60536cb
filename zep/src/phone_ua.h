#pragma once

#include "line.h"

// What the agent does as a SIP user agent. Results are 0 or -1 unless noted.

namespace zep {

// Answers an incoming call with 200, or with a status that has no body.
int phone_connect(call& c);
int phone_unanswer(call& c, int status);

// Redirects an INVITE to the account's forward number.
int forward_process(osip_transaction_t& transaction, alias& account);

// The result of phone_invite when no account can be used.
constexpr int INVITE_NOT_REGISTERED = -2;

// Places a call, which becomes the line's current one. A leading '_' makes it anonymous, and "#2" picks an
// account or identity where there are several; what remains becomes the line's s_dialled_number.
int phone_invite(line& ln, std::string_view number);

// Sends a call that is being placed to the Contact of a 302 instead, as a new dialog.
int phone_redirect(call& c, const osip_contact_t& contact);

// As transferee: calls the target of a REFER that came in `referred`, and starts the transfer session.
int phone_transfer_invite(call& referred, std::string_view refer_to);

int phone_ack(call& c);

// These two release the call, whether or not the request can be sent.
int phone_bye(call& c);
int phone_cancel(call& c);

int phone_reinvite(call& c, reinvite_kind kind);

// `replaces` is the plain value of a Replaces header, or empty; `host`, when given, receives the REFER in the
// place of the dialog's peer.
int phone_refer(call& c, std::string_view target, std::string_view replaces = {}, std::string_view host = {});

// Sends the first of the keys in the line's current call.
int phone_dtmf(line& ln, std::string_view keys);
int phone_flashhook(line& ln);

} // namespace zep
