#pragma once

#include "owners.h"

#include <optional>
#include <string>

namespace zep {

// A message as it goes on the wire: the headers in a fixed order, and a Content-Length that is counted
// here. Binary bodies are carried whole. None without From or To, or when a header cannot be printed on
// one line.
//
// The text is kept with the message, as the library keeps it, and given again until the message changes:
// the library's setters mark it to be rebuilt, and so must anything that changes a member directly
// (osip_message_force_update). A message that has just been parsed is printed anew the first time. Leaving
// the Route headers out always builds the text, and what it builds is kept all the same.
std::optional<std::string> osip_message_to_str_route(const osip_message_t& message, bool skip_route);
std::optional<std::string> osip_message_to_str(const osip_message_t& message);

// The same for a message whose body must be the four bytes of a telephone event; none for any other. It
// always builds the text, and keeps it only up to the first zero byte of the body.
std::optional<std::string> osip_message_to_str2_route(const osip_message_t& message, bool skip_route);
std::optional<std::string> osip_message_to_str2(const osip_message_t& message);

} // namespace zep
