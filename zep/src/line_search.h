/*
 * Picks lines by their state or by their current call, for use with klist_search, and offers two
 * ready searches over a list. The predicates change nothing, and those that compare SIP messages
 * see only the current call, not the pending ones.
 */
#pragma once

#include "line.h"

// Predicates for klist_search that pick a line: for an incoming call, or by its current one.

namespace zep {

inline bool line_is_idle(const line& ln) {
    return ln.nm_state == LS_IDLE || ln.nm_state == LS_IDLE_IN_HELD;
}

inline bool line_is_held(const line& ln) {
    return ln.nm_state == LS_HELD || ln.nm_state == LS_HELD_ON_DIALING ||
           ln.nm_state == LS_HELD_ON_REMOTE_RINGING;
}

// A line at dial tone counts as free only for user type 2; LS_DIAL has a row for LNE_CALL_IN to
// match.
inline bool line_search_idle(const line& ln) {
    constexpr int user_type_called_at_dial_tone = 2;
    return line_is_idle(ln) ||
           (ln.nm_state == LS_DIAL && options.gi_user_type == user_type_called_at_dial_tone);
}

inline bool match_idle_line_by_id(const line& ln, int id) {
    return ln.i_line_id == id && line_is_idle(ln);
}

inline bool line_search_default_and_idle(const line& ln) {
    return match_idle_line_by_id(ln, options.gi_default_line);
}

// Unlike line_is_idle, this takes a line without a registered account and leaves out
// LS_IDLE_IN_HELD.
inline bool line_search_error_idle(const line& ln) {
    return ln.nm_state == LS_IDLE || ln.nm_state == LS_IDLE_ERROR;
}

inline bool line_search_notin_dial(const line& ln) {
    return ln.nm_state != LS_DIAL && ln.nm_state != LS_DIALING;
}

inline bool line_search_trans_cmp(const line& ln, const osip_transaction_t* transaction) {
    return ln.pst_current_call && call_search_inv_trans_cmp(*ln.pst_current_call, transaction);
}

inline bool line_search_dialog_uac(const line& ln, const osip_message_t& response) {
    return ln.pst_current_call && call_dialog_uac_cmp(*ln.pst_current_call, response);
}

inline bool line_search_dialog_uas(const line& ln, const osip_message_t& request) {
    return ln.pst_current_call && call_dialog_uas_cmp(*ln.pst_current_call, request);
}

// Stricter than line_is_idle: LS_IDLE_IN_HELD does not count.
inline line* get_idle_line(const klist<line>& lines) {
    return klist_search(lines, [](const line& ln) { return ln.nm_state == LS_IDLE; });
}

// The first of the lines with the fewest pending calls.
inline line* line_search_min_pending(const klist<line>& lines) {
    line* best = nullptr;
    for (line& ln : lines)
        if (!best || ln.st_pending_calls.count() < best->st_pending_calls.count())
            best = &ln;
    return best;
}

} // namespace zep
