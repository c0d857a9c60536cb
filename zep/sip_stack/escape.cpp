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
    for (const char character : text) {
        if (osip_is_alphanum(character) || allowed.find(character) != std::string_view::npos) {
            out += character;
        } else {
            const auto byte = static_cast<unsigned char>(character);
            out += '%';
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0xF];
        }
    }
}

} // namespace zep

// The library's URI printer calls this through the dynamic linker, which prefers the program's definition.
extern "C" char* __osip_uri_escape_nonascii_and_nondef(const char* string, const char* def) {
    return zep::osip_text(zep::uri_escape(string, def));
}
