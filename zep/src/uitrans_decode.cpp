#include "alias_requests.h"
#include "app.h"
#include "log.h"
#include "uitrans.h"

#include "board/text.h"

#include <algorithm>

namespace zep {
namespace {

// A text of three characters or fewer after "hd", "hf" or ":retrieve" is no Call-ID.
constexpr std::size_t least_call_id_length = 4;

// An argument follows its command after one separator.
std::string_view argument_in(std::string_view rest) {
    return rest.substr(rest.empty() ? 0 : 1);
}

// Each of these gets what follows its prefix.

template <line_event Event>
void post(line& ln, std::string_view = {}) {
    line_change_state(ln, Event);
}

void ignore(line&, std::string_view) {}

void select_call(line& ln, std::string_view rest) {
    const std::string_view call_id = argument_in(rest);
    ln.s_selected_call_id = options.gi_cs_phone && call_id.size() >= least_call_id_length ? call_id : "";
}

void pick_up(line& ln, std::string_view rest) {
    select_call(ln, rest);
    post<LUE_HOOK_ON>(ln);
}

// A digit may choose the account or identity, and then a Call-ID the call.
template <line_event Event>
void select_and_post(line& ln, std::string_view rest) {
    const bool selects = !rest.empty() && rest[0] >= '1' && rest[0] < '1' + max_identities;
    ln.i_selected_index = selects ? rest[0] - '0' : 0;
    select_call(ln, selects ? rest.substr(1) : "");
    post<Event>(ln);
}

void hear_fax_tone(line& ln, std::string_view) {
    if (ln.i_t38_allowed)
        post<LUE_T38>(ln);
}

// A channel controller that has started anew believes itself logged out until the next registration, which a
// static account never makes and another may make only much later; so its line says it again.
void hear_module_ready(line& ln, std::string_view) {
    post<LUE_HW_OK>(ln);
    if (klist_search(ln.parent.st_aliases, alias_is_registered))
        post<LNE_CONNECT>(ln);
}

void process_dispatch(line& ln, std::string_view rest) {
    constexpr line_event choices[] = {LUE_DISPATCH_KEEP_HOLD, LUE_DISPATCH_KEEP_REJECT,
                                      LUE_DISPATCH_KEEP_WAIT, LUE_DISPATCH_DROP_ANSWER,
                                      LUE_DISPATCH_HOLD_ANSWER};
    const int number = board::to_int(argument_in(rest));
    if (options.gi_dispatch && number >= 1 && number <= std::ssize(choices))
        line_change_state(ln, choices[number - 1]);
}

void mute_dtmf(line& ln, std::string_view rest) {
    if (const call* current = ln.pst_current_call)
        mgcli_set_session_attr(ln.pst_mg_client.get(), current->i_media_session, "dtmfstart",
                               board::trim(rest).starts_with("mute") ? "1" : "0");
}

void set_next_user(line& ln, std::string_view rest) {
    auto& digits = phone_of(ln).gs_dial_digits;
    digits = argument_in(rest);
    if (digits->empty())
        digits.reset();
}

// The first row whose prefix begins the text takes it.
constexpr struct {
    std::string_view prefix;
    void (*action)(line&, std::string_view rest);
} commands[] = {
    {"hd", pick_up},
    {"hu", post<LUE_HOOK_OFF>},
    {"hf", select_and_post<LUE_HOOK_FLASH>},
    {"ssack", ignore},
    {":hold", post<LUE_HOLD>},
    {":transfer", post<LUE_TRANSFER>},
    {":conf", post<LUE_CONF>},
    {":logout", post<LUE_LOGOUT>},
    {":login", post<LUE_LOGIN>},
    {":btransfer", post<LUE_BLIND_TRANSFER>},
    {":retrieve", select_and_post<LUE_RETRIEVE>},
    {"ced", hear_fax_tone},
    {"DISPATCH", process_dispatch},
    {"MSG", [](line& ln, std::string_view rest) { alias_message(ln, argument_in(rest)); }},
    {"NTF", [](line& ln, std::string_view rest) { alias_notify(ln, argument_in(rest)); }},
    {"DND", post<LUE_DND>},
    {"RPID", [](line& ln, std::string_view rest) { ln.s_rpid = argument_in(rest); }},
    {"HWF", post<LUE_HW_FAIL>},
    {"HW", hear_module_ready},
    {"mdebug", ignore},
    {"dtmf", mute_dtmf},
    {"PNUM", set_next_user},
};

std::string as_one_line(std::string_view text) {
    std::string result(text);
    std::ranges::replace(result, '\n', ' ');
    result.erase(result.find_last_not_of(" \r") + 1);
    return result;
}

} // namespace

void ui_decode(line& ln, std::string_view text) {
    const std::string command = text.starts_with("MSG") ? std::string(text) : as_one_line(text);
    if (command.empty())
        return;
    LOG_VALUES("receive ui: %s", command);
    for (const auto& [prefix, action] : commands)
        if (std::string_view rest = command; board::consume_prefix(rest, prefix))
            return action(ln, rest);
    ln.s_input = command;
    post<LUE_INPUT>(ln);
}

} // namespace zep
