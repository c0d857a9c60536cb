/*
 * Runs a conference as two calls marked CALL_MODE_CONF, one current and one pending, and the mode
 * is how the pending one is found again. The marks are set once the re-INVITE is sent, so a later
 * refusal has to undo them. When one party leaves, the other goes on as a normal current call.
 */
#include "line_calls.h"
#include "line_handlers.h"
#include "line_text.h"
#include "log.h"
#include "phone_media.h"
#include "phone_ua.h"

// The media daemon mixes the current call with one that stays in the pending list.

namespace zep {
namespace {

call* other_party(const line& ln) {
    return klist_search(ln.st_pending_calls, [](const call& c) { return c.i_mode == CALL_MODE_CONF; });
}

int go_on_with(line& ln, call& remaining) {
    // The remaining call may already be the current one, in which case the list does not hold it.
    klist_remove(ln.st_pending_calls, remaining);
    ln.pst_current_call = &remaining;
    remaining.i_mode = CALL_MODE_NORMAL;
    tell(ln, {strformat("callstate %s,,%d", call_get_user_name(remaining), call_seconds(ln))});
    return 0;
}

} // namespace

int on_connected_lue_local_conf(line& ln) {
    call* current = ln.pst_current_call;
    call* held = klist_first(ln.st_pending_calls);
    // Only the first pending call is considered: if it is waiting, the conference is refused even
    // when a held call stands behind it.
    if (!current || current->i_mode == CALL_MODE_CONF || !held || held->i_mode == CALL_MODE_WAITING)
        return -1;
    if (phone_enable_media_conf(*current) != 0 || phone_reinvite(*held, REINVITE_CONFERENCE) != 0) {
        phone_enable_media(*current);
        return -1;
    }
    current->i_mode = held->i_mode = CALL_MODE_CONF;
    tell(ln, {strformat("CONF(%s,%s)", call_get_user_name(*current), call_get_user_name(*held))});
    return 0;
}

int on_local_conf_lue_hook_off(line& ln) {
    // The record is closed before the hang-up, while the current call is still at hand.
    report_cdr(ln, close_record(ln, ln.pst_current_call));
    hang_up_current_call(ln);
    if (call* other = other_party(ln)) {
        // Made current first, because show_idle_after_call is given only the line.
        ln.pst_current_call = klist_remove(ln.st_pending_calls, *other);
        show_idle_after_call(ln);
        hang_up(*other);
    }
    return 0;
}

int on_local_conf_lne_call_end(line& ln) {
    call* other = other_party(ln);
    if (!other) {
        LOG_TEXT("something very wrong!");
        return -1;
    }
    report_cdr(ln, close_record(ln, ln.pst_current_call));
    release_current_call(ln);
    return go_on_with(ln, *other);
}

int on_local_conf_lne_refresh(line& ln) {
    // A refresh can also concern some other pending call; while the other party is there, it is
    // refused and the conference goes on.
    return other_party(ln) || !ln.pst_current_call ? -1 : go_on_with(ln, *ln.pst_current_call);
}

// The held party has refused to join, and stays held.
int on_local_conf_lne_invite_fail(line& ln) {
    call* current = ln.pst_current_call;
    call* held = other_party(ln);
    if (!current || !held || !held->i_reinvite_refused)
        return -1;
    phone_disable_media(*held);
    held->i_mode = CALL_MODE_HELD;
    current->i_mode = CALL_MODE_NORMAL;
    phone_enable_media(*current);
    show_active_call(ln, "");
    return 0;
}

} // namespace zep
