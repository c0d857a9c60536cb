#include "group.h"

#include "alias_requests.h"
#include "app.h"
#include "log.h"
#include "mgtrans.h"
#include "uitrans.h"

#include "board/text.h"

namespace zep {
namespace {

bool line_search_replaces(const call& c, std::string_view replaces) {
    return c.pst_dialog && board::view(c.pst_dialog->call_id) == board::trim(board::cut(replaces, ';').head);
}

} // namespace

void group_change_state(group& grp, line_event event) {
    for (line& ln : grp.st_lines)
        line_change_state(ln, event);
}

void group_ui_cmd(group& grp, std::string_view text) {
    for (line& ln : grp.st_lines)
        line_ui_cmd(ln, text);
}

bool group_search_by_alias(const group& grp, std::string_view dial_digits) {
    return klist_search(grp.st_aliases, alias_search_by_dial_digits, dial_digits) != nullptr;
}

bool group_gw_prefix_cmp(const group& grp, std::string_view number) {
    return klist_search(grp.st_aliases, alias_gw_prefix_cmp, number) != nullptr;
}

alias* group_get_alias_by_id(const group& grp, int id) {
    return klist_search(grp.st_aliases, alias_id_cmp, id);
}

alias* alias_of_front_end_number(const group& grp, int number) {
    return group_get_alias_by_id(grp, number + 1);
}

contact* contact_of_front_end_number(const alias& account, int number) {
    return alias_get_contact_by_id(account, number - 1);
}

alias* get_registered_alias(const group& grp) {
    alias* registered = klist_search(grp.st_aliases, alias_is_registered);
    return !registered && options.gi_p2p == P2P_FALLBACK ? klist_first(grp.st_aliases) : registered;
}

call* group_search_call_by_replaces(const group& grp, std::string_view replaces) {
    for (const line& ln : grp.st_lines)
        if (call* named = line_search_call(ln, line_search_replaces, replaces))
            return named;
    return nullptr;
}

void group_connect_ui(group& grp) {
    LOG_CHECKPOINT();
    for (line& ln : grp.st_lines)
        line_connect_ui(ln);
}

void group_connect_mg(group& grp) {
    LOG_CHECKPOINT();
    for (line& ln : grp.st_lines)
        line_connect_mg(ln);
}

void group_register(group& grp) {
    if (options.gi_p2p == P2P_FALLBACK)
        return;
    if (options.gi_mul_svr) {
        for (alias& account : grp.st_aliases)
            alias_register(account);
        return;
    }
    alias& first = *klist_first(grp.st_aliases);
    alias_take_over(first);
    if (options.gi_reg_mode != 0)
        alias_start_options(first);
}

void group_subscriber(group& grp) {
    LOG_CHECKPOINT();
    for (alias& account : grp.st_aliases)
        alias_subscriber(account);
}

} // namespace zep
