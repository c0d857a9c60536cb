#include "dial_plan.h"

#include "log.h"

#include "board/text.h"

#include <algorithm>
#include <optional>

namespace ata {
namespace {

using board::consume_prefix;
using board::cut;

constexpr auto npos = std::string_view::npos;

bool is_wildcard(char c) {
    return c == 'x' || c == 'X';
}

bool rule_is_literal(std::string_view pattern) {
    return pattern.find_first_of("xX") == npos;
}

bool rule_is_plain(std::string_view pattern) {
    return pattern.find_first_of("xX[") == npos;
}

bool is_between(int value, int one_end, int other_end) {
    return value >= std::min(one_end, other_end) && value <= std::max(one_end, other_end);
}

bool is_in_set(std::string_view set, char c) {
    while (!set.empty()) {
        const bool range = set.size() >= 3 && set[1] == '-';
        if (is_between(c, set[0], set[range ? 2 : 0]))
            return true;
        set.remove_prefix(range ? 3 : 1);
    }
    return false;
}

// In a literal head a set must be one range of two decimal numbers.
bool is_in_number_range(std::string_view set, char c) {
    const auto [low, high] = cut(set, '-');
    return high && board::is_decimal(low) && board::is_decimal(*high) &&
           is_between(c - '0', board::to_int(low), board::to_int(*high));
}

// Takes the first element off the pattern; whether it matches `c`.
bool take_element(std::string_view& pattern, char c, bool (*in_set)(std::string_view, char)) {
    const char first = pattern.front();
    pattern.remove_prefix(1);
    if (first != '[')
        return is_wildcard(first) || first == c;
    const auto [set, rest] = cut(pattern, ']');
    pattern = rest.value_or("");
    return rest && in_set(set, c);
}

// Whether the digits have just reached the end of the pattern's literal head.
bool matched_prefix(std::string_view pattern, std::string_view digits) {
    bool after_wildcard = false;
    for (; !pattern.empty() && !digits.empty(); digits.remove_prefix(1)) {
        after_wildcard = is_wildcard(pattern.front());
        if (!take_element(pattern, digits.front(), is_in_number_range))
            return false;
    }
    return !after_wildcard && (pattern.empty() || is_wildcard(pattern.front()));
}

// `surplus` is the result for a number that goes on after the pattern.
pattern_match match_pattern(std::string_view pattern, std::string_view number, pattern_match surplus) {
    for (; !pattern.empty(); number.remove_prefix(1)) {
        if (pattern == "." || pattern == ".T")
            return MATCH_OPEN_ENDED;
        if (pattern == "T")
            return number.empty() ? MATCH_OPEN_ENDED : MATCH_NONE;
        if (number.empty() || !take_element(pattern, number.front(), is_in_set))
            return MATCH_NONE;
    }
    return number.empty() ? MATCH_WHOLE : surplus;
}

// A pattern without wildcards need only begin the number.
pattern_match get_matching_prefix(std::string_view pattern, std::string_view number) {
    return match_pattern(pattern, number, rule_is_literal(pattern) ? MATCH_WHOLE : MATCH_NONE);
}

pattern_match try_wildcard_rule(dial_match& match, std::string_view digits, std::string_view rule) {
    const std::string_view pattern = cut(rule, ':').head;
    if (matched_prefix(pattern, digits))
        match.prefix_rule = pattern;
    const pattern_match result = match_rule_pattern(pattern, digits);
    if (result == MATCH_NONE)
        return result;
    LOG_INFO("Matched success!");
    if (match.prefix_rule == pattern) {
        match.matched_rule = pattern;
        match.matched_full_rule = rule;
    }
    return result;
}

// The result of the last rule that matches, up to a literal one that equals the digits.
pattern_match scan_rules(dial_match& match, std::string_view digits, std::string_view plan) {
    pattern_match result = MATCH_NONE;
    while (!plan.empty()) {
        const auto [rule, rest] = cut(plan, '|');
        const std::string_view pattern = cut(rule, ':').head;
        if (rule_is_literal(pattern)) {
            if (rest && pattern == digits) {
                match.plan_state = true;
                match.prefix_rule.clear();
                break;
            }
        } else if (rest || !match.plan_state) {
            if (const pattern_match found = try_wildcard_rule(match, digits, rule))
                result = found;
        }
        plan = rest.value_or("");
    }
    return result;
}

// The actions K, K+Q, -S, -S+Q and K-S: the number must begin with K and with S, loses a leading -S and
// gains Q in front. After K- the rest is only a second condition, '+' included.
std::optional<std::string> digits_normal_process(std::string_view number, std::string_view action) {
    const std::size_t sign = action.find_first_of("+-");
    const std::string_view kept = action.substr(0, sign);
    std::string_view rest = action.substr(kept.size());
    if (!number.starts_with(kept))
        return std::nullopt;
    if (!consume_prefix(rest, "-")) {
        consume_prefix(rest, "+");
        return std::string(rest).append(number);
    }
    if (!kept.empty())
        return number.starts_with(rest) ? std::optional(std::string(number)) : std::nullopt;
    const auto [stripped, added] = cut(rest, '+');
    if (!consume_prefix(number, stripped))
        return std::nullopt;
    return std::string(added.value_or("")).append(number);
}

bool action_clears_number(std::string_view action) {
    return !action.empty() && is_wildcard(action.front());
}

bool star_cmd(std::string_view action) {
    return board::istarts_with(action, "star_cmd");
}

plan_result apply_action(std::string& number, std::string_view action) {
    if (const auto rewritten = digits_normal_process(number, action)) {
        number = rewritten->substr(0, MAX_NUMBER);
        return PLAN_APPLIED;
    }
    LOG_CHECK_POINT();
    if (action_clears_number(action)) {
        number.clear();
        return PLAN_APPLIED;
    }
    if (!star_cmd(action))
        return PLAN_NO_RULE;
    LOG_INFO("star cmd");
    return PLAN_STAR_CODE;
}

// Here a rule without ':' is all action, although match_dial_rule reads it as all pattern.
plan_result dial_plan_match_rule(std::string& number, std::string_view rule) {
    const auto [pattern, action] = cut(rule, ':');
    if (!action)
        return apply_action(number, rule);
    const bool fits = rule_is_plain(pattern) ? number.starts_with(pattern)
                                             : get_matching_prefix(pattern, number) != MATCH_NONE;
    return fits ? apply_action(number, *action) : PLAN_NO_RULE;
}

} // namespace

pattern_match match_rule_pattern(std::string_view pattern, std::string_view number) {
    return match_pattern(pattern, number, MATCH_NONE);
}

pattern_match match_dial_rule(dial_match& match, std::string_view digits, std::string_view plan) {
    const pattern_match result = scan_rules(match, digits, plan);
    if (match.matched_rule != match.prefix_rule)
        return MATCH_NONE;
    match.matched_rule.clear();
    match.prefix_rule.clear();
    return result;
}

plan_result dial_plan_matching(std::string& number, std::string_view plan, std::string_view preferred_rule) {
    std::string_view rules = preferred_rule.empty() ? plan : preferred_rule;
    LOG_INFO("dial plan: %s input: %s", rules, number);
    while (!rules.empty()) {
        const auto [rule, rest] = cut(rules, '|');
        if (const plan_result result = dial_plan_match_rule(number, rule); result != PLAN_NO_RULE)
            return result;
        rules = rest.value_or("");
    }
    return PLAN_NO_RULE;
}

} // namespace ata
