#include "ccp.h"

#include "board/format.h"

namespace zep {
namespace {

// What the front ends of this dialect have room for.
constexpr std::size_t max_message = 511;
constexpr std::size_t max_info_body = 255;

std::string build_info_message(const std::string& body) {
    return build_ccp_message("INFO", body.substr(0, max_info_body));
}

} // namespace

std::string build_ccp_message(std::string_view method, std::string_view body) {
    return board::strformat("%s CCP/1.0\n%s\n", method, body).substr(0, max_message);
}

std::string build_state_message(std::string_view state, std::string_view info) {
    return build_ccp_message("STATE", board::strformat("phone-state: %s\n%s\n", state, info));
}

std::string build_cdr(std::string_view direction, std::string_view number, std::string_view name,
                      std::int64_t start, std::int64_t duration) {
    return build_info_message(
        board::strformat("info-type: CDR\ndirection: %s\nnumber: %s\nname: %s\nstart: %d\nduration: %d\n",
                         direction, number, name, start, duration));
}

std::string build_register_state(std::string_view state) {
    return build_info_message(board::strformat("info-type: REGISTER\nstate: %s\n", state));
}

} // namespace zep
