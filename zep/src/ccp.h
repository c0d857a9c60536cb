#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The CCP/1.0 messages of the link's newest dialect.

namespace zep {

std::string build_ccp_message(std::string_view method, std::string_view body);
std::string build_state_message(std::string_view state, std::string_view info);
std::string build_cdr(std::string_view direction, std::string_view number, std::string_view name,
                      std::int64_t start, std::int64_t duration);
std::string build_register_state(std::string_view state);

} // namespace zep
