#pragma once

#include <string>
#include <string_view>

// A plan is rules separated by '|'; a rule is a pattern and, after a ':', an action. The patterns tell when
// a keyed number is complete, and the actions rewrite it as it goes out.

namespace ata {

constexpr std::size_t MAX_NUMBER = 127;

// What is known about the keys of a number so far.
struct dial_match {
    // The last pattern whose literal head the keys have reached.
    std::string prefix_rule;
    // That pattern once it has matched in full, and its whole rule.
    std::string matched_rule;
    std::string matched_full_rule;
    // A rule without wildcards has equalled the keys.
    bool plan_state = false;
};

enum pattern_match { MATCH_NONE = 0, MATCH_WHOLE = 1, MATCH_OPEN_ENDED = 2 };

// 'x' is any character and "[1-35]" one of a set; a final '.' is any further characters, a final 'T' none.
pattern_match match_rule_pattern(std::string_view pattern, std::string_view number);

// To be called after each key: anything but MATCH_NONE when the number is complete. A rule is held back
// while a later one with the same head is still open.
pattern_match match_dial_rule(dial_match& match, std::string_view digits, std::string_view plan);

enum plan_result { PLAN_NO_RULE = -1, PLAN_APPLIED = 0, PLAN_STAR_CODE = 2 };

// Rewrites the number by `preferred_rule` or, when that is empty, by the first rule of the plan that applies.
plan_result dial_plan_matching(std::string& number, std::string_view plan, std::string_view preferred_rule);

} // namespace ata
