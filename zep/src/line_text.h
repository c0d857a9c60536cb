#pragma once

#include "line.h"

#include <initializer_list>

// What a line tells its channel about calls, in each of the three dialects.

namespace zep {

// Send texts in order: in every dialect, or only in the one named.
using texts = std::initializer_list<std::string_view>;
void tell(line& ln, texts what);
void tell_default(line& ln, texts what);
void tell_old(line& ln, texts what);
void tell_ccp(line& ln, texts what);

// The lines that the STATE message of this transition carries in the CCP dialect.
void set_ccp_info(line& ln, std::string_view info);

// Who is at the other end. None of these texts holds a control character.
std::string call_get_user_name(const call& c);
std::string call_get_display_name(const call& c);
std::string call_get_call_id(const call& c);
std::string line_get_user_name(const line& ln);
std::string line_get_display_name(const line& ln);

// The number by which a front end with several accounts or identities knows the one in use; else -1.
int get_line_id(const line& ln);
// A party's number behind "#" and that id, when there is one.
std::string with_line_id(const line& ln, std::string_view number);

// Tells such a front end which one the current call uses. The word is "USED" or "INCOMING".
void report_used_alias_state(line& ln, std::string_view word);

// The held and waiting calls. The old dialect is told of them only where line_show_pending_call is asked for
// by name.
void line_show_pending_call(line& ln);
void show_pending_call(const call& c, line& ln);
void show_pending_unless_old(line& ln);

// The record of a call that ends now. One that was never answered has neither start nor duration.
struct call_record {
    bool incoming = false;
    std::string number;
    std::string name;
    std::int64_t start = 0;
    std::int64_t duration = 0;
};
call_record close_record(const line& ln, call* c);
std::string build_cdr_1(const line& ln, const call_record& record);
void report_cdr(line& ln, const call_record& record);

// The line is idle; and the same with the record of its current call.
void show_idle(line& ln);
void show_idle_after_call(line& ln);

// A call has been ended by the other side.
void show_call_end(line& ln, call* c);

// How long the current call has been connected.
std::int64_t call_seconds(const line& ln);

// Party and duration of the current call. Front ends expect the CCP lines with a line end in some
// transitions and without in others.
void describe_call(line& ln, std::string_view ccp_line_end);

// The same, followed by the pending calls and the account in use.
void show_active_call(line& ln, std::string_view ccp_line_end);

} // namespace zep
