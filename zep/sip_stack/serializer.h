#pragma once

#include "owners.h"

#include <optional>
#include <string>

namespace zep {

// A message as it goes on the wire: the headers in a fixed order, and a Content-Length that is counted
// here. Binary bodies are carried whole. None without From or To, or when a header cannot be printed on
// one line.
std::optional<std::string> osip_message_to_str_route(const osip_message_t& message, bool skip_route);
std::optional<std::string> osip_message_to_str(const osip_message_t& message);

// The same for a message whose body must be the four bytes of a telephone event; none for any other.
std::optional<std::string> osip_message_to_str2_route(const osip_message_t& message, bool skip_route);
std::optional<std::string> osip_message_to_str2(const osip_message_t& message);

} // namespace zep
