#pragma once

#include "dial_plan.h"

#include <optional>
#include <string>
#include <string_view>

// Where a channel's dial plans come from: its settings, and the digit map file of the board.

namespace ata {

struct fxo_channel;

// The rules for numbers towards the SIP side, and for GSM numbers.
std::string get_voip_dial_plan(int id);
std::string get_pstn_dial_plan(int id);

// The rules of the digit map file; none when it is missing or empty.
std::optional<std::string> load_digit_map();
// A line "prefix,length" becomes a rule; any other line is rule text already.
std::string parse_dial_plan(std::string_view text);
// The digit map, when it is in use, followed by `plan`.
std::string get_digit_map(const fxo_channel& channel, std::string_view plan);

// Judges the channel's keys so far by `plan` and the digit map.
bool is_number_complete(fxo_channel& channel, std::string plan);
// Applies the rule that completed the number, or else `plan`, and ends the channel's matching.
plan_result rewrite_number(fxo_channel& channel, std::string& number, std::string_view plan);
// The GSM number that a "PDIAL" text stands for.
std::string get_pdial_num(fxo_channel& channel, std::string_view text);

} // namespace ata
