#include "owners.h"

namespace zep {

char* osip_text(std::string_view text) {
    char* copy = osip_strdup(std::string(text).c_str());
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

std::string parser_input(std::string_view text) {
    return std::string(text).append(4, '\0');
}

void set_text(char*& member, std::string_view text) {
    set_record(member, osip_ptr<char>(osip_text(text)));
}

} // namespace zep
