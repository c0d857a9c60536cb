#pragma once

#include "alias.h"

// From a message to the identity of ours that it names.

namespace zep {

// The user of the From URI; empty when it has none.
std::string_view get_username_from_msg(const osip_message_t& message);

// The identity that sent a request, from that request or an answer to it. A forwarded caller id in the From
// stands for the account's current identity.
contact* get_contact_from_msg(const osip_message_t& message, const alias& account);

// The identity in the To of a received request.
contact* get_contact_from_received_msg(const osip_message_t& message, const alias& account);

} // namespace zep
