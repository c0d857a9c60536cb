#pragma once

#include "line_state.h"
#include "state.h"

namespace zep {

using line_op = state_op<line, line_state, line_event>;
using line_entry = state_entry<line, line_state, line_event>;
using line_table = state_handle<line, line_state, line_event>;

extern const line_table default_line_state_handle;

// The table that the option "mode" selects.
const line_table& line_state_handle();

// Reports a transition in the CCP dialect.
void line_send_state(line& ln, line_state state);

} // namespace zep
