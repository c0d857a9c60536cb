#pragma once

#include "phone.h"

// What becomes of the requests of an account: its REGISTERs (callback_register.cpp), and its SUBSCRIBEs,
// BYEs and the requests that carry texts and keys (callback_nict.cpp).

namespace zep {

// The stack's callbacks for the final answers to any request but INVITE.
void nict_status_2xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);
void nict_status_4xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);
void nict_status_err_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);

void register_accepted(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);
void register_refused(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);

// The stack has ended a transaction that no answer has settled.
void register_ended(phone& ph, const osip_transaction_t& transaction);
void subscribe_ended(phone& ph, const osip_transaction_t& transaction);
// A MESSAGE that has had no final answer.
void message_ended(const osip_transaction_t& transaction);

// The expiry in seconds that an answer grants; -1 when it names none.
int get_expires_in_response(const phone& ph, const osip_message_t& answer, int requested);

// When to renew what lasts so many seconds: at that percentage of them, but never without a pause.
int refresh_delay_ms(int expires, int percent = 50);

} // namespace zep
