#pragma once

#include "zep/sip_stack/owners.h"

#include <string_view>

namespace zep {

struct alias;
struct phone;

std::string_view get_reason(int status);

// False when a header cannot be copied.
bool vias_copy(const osip_message_t& source, osip_message_t& target);
bool record_routes_copy(const osip_message_t& source, osip_message_t& target);

// An answer whose To is the request's: the caller adds the tag, Contact and body. Null on failure.
message_ptr build_response_msg(const osip_message_t& request, const phone& ph, int status);

// The same, with the account's forward number as its Contact.
message_ptr build_3xx_msg(const osip_message_t& request, const alias& account, int status);

} // namespace zep
