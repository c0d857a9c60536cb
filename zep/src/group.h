#pragma once

#include "alias.h"
#include "line.h"

namespace zep {

struct phone;

// Lines and the accounts that serve them. A group of the phone has at least one of each.
struct group : obj_header<phone> {
    using obj_header::obj_header;

    klist<alias> st_aliases;
    klist<line> st_lines; // last: their calls refer to the accounts
};

// Posts an event to every line, and sends a text to every line's channel.
void group_change_state(group& grp, line_event event);
void group_ui_cmd(group& grp, std::string_view text);

// Predicates for klist_search.
bool group_search_by_alias(const group& grp, std::string_view dial_digits);
bool group_gw_prefix_cmp(const group& grp, std::string_view number);

alias* group_get_alias_by_id(const group& grp, int id);

// The inverses of alias_front_end_number and contact_front_end_number; null when the number names none.
alias* alias_of_front_end_number(const group& grp, int number);
contact* contact_of_front_end_number(const alias& account, int number);

// The first registered account; in the peer-to-peer fallback, the first whatever its state.
alias* get_registered_alias(const group& grp);

// The current or pending call whose whole Call-ID a Replaces header names.
call* group_search_call_by_replaces(const group& grp, std::string_view replaces);

// The steps of the start-up.
void group_connect_ui(group& grp);
void group_connect_mg(group& grp);
void group_register(group& grp);
void group_subscriber(group& grp);

} // namespace zep
