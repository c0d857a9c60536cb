#pragma once

#include "owners.h"

#include <string_view>

namespace zep {

// Sets the library's parser up and silences its trace. The functions here and sip_stack call it.
void prepare_library();

// A message, or a message/sipfrag body. Null when the start line or a header does not parse; a body that
// is truncated or malformed is only left out.
message_ptr osip_message_parse(std::string_view text);

// The same, but null for a bad body too.
message_ptr osip_message_parse2(std::string_view text);

// The check at the entrance. A message that passes has a method and a Request-URI, or a status from 100
// to 699; a Via with a host; From and To with their URIs; a Call-ID; and a CSeq with number and method.
bool has_mandatory_headers(const osip_message_t& message);

} // namespace zep
