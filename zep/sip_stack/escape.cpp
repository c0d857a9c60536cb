/*
 * Percent-encodes text for URIs, and takes the place of the library's own escaping function so
 * that printed URIs follow the same rules, including the switch for '#'.
 */
#include "escape.h"

#include "owners.h"

#include "board/text.h"

namespace zep {

void set_osip_pound_as_alphanum(int flag) {
    if (flag)
        osip_pound_as_alphanum = 1;
}

bool osip_is_alphanum(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           board::is_digit(character) || (character == '#' && osip_pound_as_alphanum);
}

std::string uri_escape(std::string_view text, std::string_view allowed) {
    std::string escaped;
    append_uri_escaped(escaped, text, allowed);
    return escaped;
}

void append_uri_escaped(std::string& out, std::string_view text, std::string_view allowed) {
    constexpr std::string_view hex_digits = "0123456789ABCDEF";
    // Runs of characters that stand for themselves are copied whole.
    std::size_t kept_from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char character = text[at];
        if (osip_is_alphanum(character) || allowed.find(character) != std::string_view::npos)
            continue;
        // Unsigned, because a plain char above 0x7F may be negative and would index outside the
        // digits.
        const auto byte = static_cast<unsigned char>(character);
        // The high four bits come first: '#' is 0x23 and becomes "%23".
        const char escaped[] = {'%', hex_digits[byte >> 4], hex_digits[byte & 0xF]};
        out.append(text.substr(kept_from, at - kept_from)).append(escaped, sizeof escaped);
        kept_from = at + 1;
    }
    // Copies what follows the last escaped character: "a b" gives "a", "%20" and here "b".
    out.append(text.substr(kept_from));
}

} // namespace zep

// The library's URI printer calls this through the dynamic linker, which prefers the program's definition.
extern "C" char* __osip_uri_escape_nonascii_and_nondef(const char* string, const char* def) {
    // The library frees the result itself, so it gets a string from osip_text and not memory owned
    // by a std::string.
    return zep::osip_text(zep::uri_escape(string, def));
}
