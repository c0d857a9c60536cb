#include "owners.h"

namespace zep {

// Up to the first zero byte, as the library's own copy would take it.
char* osip_text(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    auto* copy = static_cast<char*>(osip_malloc(text.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    text.copy(copy, text.size());
    copy[text.size()] = '\0';
    return copy;
}

std::string parser_input(std::string_view text) {
    return std::string(text).append(4, '\0');
}

void set_text(char*& member, std::string_view text) {
    set_record(member, osip_ptr<char>(osip_text(text)));
}

} // namespace zep
