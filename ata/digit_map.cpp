#include "digit_map.h"

#include "controller.h"
#include "fxo_utils.h"
#include "log.h"

#include "board/files.h"

namespace ata {
namespace {

constexpr std::size_t max_configured_rules = 255;
constexpr std::size_t max_default_rules = 127;
constexpr std::size_t max_map_file = 4095;
constexpr std::size_t max_plan = 8191;
constexpr int h323_groups = 8;

std::string configured_rules(int id, std::string_view name) {
    return line_setting(id, name).substr(0, max_configured_rules);
}

// Rules that take the gateway's own number and prefix off a called number.
std::string stripping_rules(std::string_view owner, std::string_view number_key) {
    std::string rules;
    for (const std::string_view key : {number_key, std::string_view("GW_PREFIX")})
        if (const std::string prefix = setting(strformat("%s_%s", owner, key)); !prefix.empty())
            rules += strformat("%s:-%s|", prefix, prefix);
    return rules;
}

std::string h323_rules(int id) {
    const std::string mode = setting("H323_CONFIG_MODE");
    if (mode == "SINGLE_MODE")
        return stripping_rules("H323", "PHONE_NUM");
    if (mode == "LINE_MODE")
        return stripping_rules(strformat("H323_LINE%d", id + 1), "NUMBER");
    std::string rules;
    for (int group = 1; group <= h323_groups; ++group)
        if (get_syscfg("H323_L%d_IN_G%d", id + 1, group) == "1")
            rules += stripping_rules(strformat("H323_GROUP%d", group), "NUMBER");
    return rules;
}

std::string get_default_dial_plan(int id) {
    if (!is_h323_endpoint())
        return "";
    std::string rules = h323_rules(id).substr(0, max_default_rules);
    LOG_INFO("prefix=%s", rules);
    return rules;
}

bool use_load_digit_map(const fxo_channel& channel) {
    return channel.app.digit_map && setting("USE_LOADED_DIGIT_MAP") == "1";
}

std::string rule_of_line(std::string_view line) {
    const auto [head, length] = board::cut(line, ',');
    if (!length)
        return std::string(line);
    const std::string_view prefix = board::cut(board::trim(head), ' ').head;
    // A negative length counts as a huge one, and either is too long for the map.
    const auto wildcards = std::min(static_cast<std::size_t>(board::to_int(*length, 0)), max_plan);
    return strformat("%s%s%s:|", prefix.starts_with('0') ? "" : "0", prefix, std::string(wildcards, 'x'));
}

} // namespace

std::string get_voip_dial_plan(int id) {
    return "*xx:star_cmd|" + configured_rules(id, "V_DIGIT_MAP");
}

std::string get_pstn_dial_plan(int id) {
    std::string plan = configured_rules(id, "P_DIGIT_MAP");
    const std::string defaults = get_default_dial_plan(id);
    if (!defaults.empty() && !plan.empty() && !plan.ends_with('|'))
        plan += '|';
    plan += defaults;
    LOG_INFO("dial_plan=%s", plan);
    return plan;
}

std::optional<std::string> load_digit_map() {
    auto text = board::read_file("/tmp/digit_map");
    if (!text)
        return std::nullopt;
    if (text->empty()) {
        LOG_INFO("No digit map loaded!");
        return std::nullopt;
    }
    // Whole lines only: "123,12" cut short would send numbers out after their first few digits.
    if (text->size() > max_map_file)
        text->resize(text->rfind('\n', max_map_file) + 1);
    return parse_dial_plan(*text);
}

std::string parse_dial_plan(std::string_view text) {
    std::string map;
    for (const std::string_view line : board::split(text, "\n"))
        if (const std::string rule = rule_of_line(line); map.size() + rule.size() <= max_plan)
            map += rule;
    return map;
}

std::string get_digit_map(const fxo_channel& channel, std::string_view plan) {
    std::string rules = use_load_digit_map(channel) ? *channel.app.digit_map : "";
    return rules.append(plan).substr(0, max_plan);
}

bool is_number_complete(fxo_channel& channel, std::string plan) {
    if (use_load_digit_map(channel))
        plan += '|' + *channel.app.digit_map;
    return match_dial_rule(channel.plan, channel.scratch, plan.substr(0, max_plan)) != MATCH_NONE;
}

plan_result rewrite_number(fxo_channel& channel, std::string& number, std::string_view plan) {
    return dial_plan_matching(number, plan, std::exchange(channel.plan, {}).matched_full_rule);
}

std::string get_pdial_num(fxo_channel& channel, std::string_view text) {
    channel.plan = {};
    std::string number(board::trim(text));
    // An action that adds a prefix would make a number out of nothing.
    if (!number.empty())
        rewrite_number(channel, number, get_pstn_dial_plan(channel.id));
    return number;
}

} // namespace ata
