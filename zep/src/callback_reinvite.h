#pragma once

#include "call.h"

namespace zep {

// The peer's INVITE within a call: hold, resume, new media, T.38 or a mere refresh. 0 when it has been
// answered, else the status that refuses it.
int reinvite_process(call& c, osip_transaction_t& transaction, const osip_message_t& invite);

} // namespace zep
