#pragma once

#include "phone.h"

// The stack callbacks of calls, and of the requests that reach a line without one.

namespace zep {

// Answers to our INVITEs and re-INVITEs.
void ict_status_1xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);
void ict_status_2xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);
void ict_status_3xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);
void ict_status_4xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);
void ict_status_err_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);

// An INVITE transaction of either side has ended. The call that still names it forgets it, and ends if it
// was waiting for the outcome.
void invite_transaction_ended(phone& ph, const osip_transaction_t& transaction);

// The peer's requests.
void ist_invite_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& invite);
void nist_cancel_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& cancel);
void nist_bye_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& bye);
void nist_info_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& info);
void nist_options_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& request);
void nist_notify_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& notify);
void nist_unknown_request_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& request);

} // namespace zep
