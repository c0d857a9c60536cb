#pragma once

#include "dial_plan.h"

namespace ata {

struct fxo_channel;

// Speaks the address that a star code asks for: PLAN_STAR_CODE. Any other number is one to dial:
// PLAN_APPLIED.
plan_result handle_star_cmd(fxo_channel& channel, std::string_view number);

} // namespace ata
