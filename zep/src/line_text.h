#pragma once

#include "line.h"

#include <initializer_list>

// What a line tells its channel about calls, in each of the three dialects.

namespace zep {

// Who is at the other end. None of these texts holds a control character.
std::string call_get_user_name(const call& c);
std::string call_get_display_name(const call& c);
std::string line_get_user_name(const line& ln);
std::string line_get_display_name(const line& ln);

// Reports the held and waiting calls.
void line_show_pending_call(line& ln);

} // namespace zep
