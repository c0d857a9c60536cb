#pragma once

#include <string>
#include <string_view>

namespace zep {

// Some servers want the '#' of a service code as it was dialled, not as "%23".
inline int osip_pound_as_alphanum = 0;

// Switches it on for good; 0 changes nothing.
void set_osip_pound_as_alphanum(int flag);

// Whether a character stands for itself in every part of a URI.
bool osip_is_alphanum(char character);

// Writes every other character that is not in `allowed` as "%XX". Printing a URI does this to its parts,
// so a text that is put into a URI record must not be escaped beforehand.
std::string uri_escape(std::string_view text, std::string_view allowed = {});
void append_uri_escaped(std::string& out, std::string_view text, std::string_view allowed);

} // namespace zep
