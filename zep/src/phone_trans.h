#pragma once

#include "phone.h"

// The end of a SIP transaction's life.

namespace zep {

// Clears every pointer to the transaction, in accounts, identities and calls, and queues it to be freed. It
// may be called any number of times, from anywhere. The record stays readable until the stack has next run
// its queues, and a transaction released before its end has none of the consequences of kill_transaction.
void phone_trans_release(phone& ph, osip_transaction_t& transaction);

bool phone_trans_is_released(const phone& ph, const osip_transaction_t& transaction);

// For the main loop: frees what has been released.
void phone_trans_remove(phone& ph);

} // namespace zep
