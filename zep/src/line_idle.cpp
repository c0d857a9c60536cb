/*
 * Answers events on a line without a connected call: pick-up and hang-up, registration gained or
 * lost, login and logout, and the end of the closing display after a call. The handlers mostly
 * send short texts in the dialect the front end speaks, and each returns 0. Where two states need
 * the same reaction, one handler calls the other.
 */
#include "alias_requests.h"
#include "line_handlers.h"
#include "line_text.h"
#include "line_timers.h"
#include "log.h"

namespace zep {
namespace {

void show_not_registered(line& ln) {
    tell_default(ln, {"idle", "bz"});
    set_ccp_info(ln, "reason: NOT LOGIN\n");
}

} // namespace

int on_event_noted(line&) {
    LOG_CHECKPOINT();
    return 0;
}

int on_idle_lue_hook_on(line& ln) {
    tell_default(ln, {"dial", "dl"});
    tell_old(ln, {"dl"});
    return 0;
}

int on_idle_lne_disconnect(line& ln) {
    tell_default(ln, {"RSIP"});
    tell_old(ln, {"FAIL"});
    return 0;
}

int on_idle_lne_refresh(line& ln) {
    line_show_pending_call(ln);
    return 0;
}

int on_idle_lue_logout(line& ln) {
    // The loop covers the parent's accounts, not just ln.pst_alias, so a logout on one line
    // reaches them all.
    for (alias& account : ln.parent.st_aliases)
        alias_unregister(account);
    return 0;
}

int on_idle_error_lue_hook_on(line& ln) {
    if (options.gi_p2p)
        return on_idle_lue_hook_on(ln);
    show_not_registered(ln);
    tell_old(ln, {"hu"});
    return 0;
}

int on_idle_error_lne_connect(line& ln) {
    // The first registered account names the reply: an i_id of 2 gives "SVRD2", and no registered
    // account gives a bare "SVRD".
    const alias* registered = klist_search(ln.parent.st_aliases, alias_is_registered);
    tell_default(ln, {registered ? strformat("SVRD%d", registered->i_id) : "SVRD"});
    tell_old(ln, {"LOGIN"});
    return 0;
}

int on_idle_error_lne_auth(line& ln) {
    tell_default(ln, {"AUTH"});
    return 0;
}

int on_idle_error_lne_reauth(line& ln) {
    tell_default(ln, {"REAUTH"});
    return 0;
}

int on_idle_error_lne_errid(line& ln) {
    tell_default(ln, {"ERRID"});
    return 0;
}

int on_logout_lue_login(line& ln) {
    for (alias& account : ln.parent.st_aliases)
        alias_register(account);
    tell(ln, {"login"});
    return 0;
}

int on_dial_lue_hook_off(line& ln) {
    tell_default(ln, {"ss"});
    show_idle(ln);
    ln.s_rpid.clear();
    return 0;
}

int on_dial_lne_disconnect(line& ln) {
    on_idle_lne_disconnect(ln);
    show_not_registered(ln);
    return 0;
}

int on_dial_error_lne_connect(line& ln) {
    tell_default(ln, {"SVRD", "dial", "dl"});
    tell_old(ln, {"LOGIN"});
    return 0;
}

int on_call_end_lue_hook_off(line& ln) {
    // The timers go first, or one could still fire on a line that is already idle.
    cancel_call_timers(ln);
    return on_call_end_lne_local_timeout(ln);
}

int on_call_end_lne_local_timeout(line& ln) {
    show_idle(ln);
    return 0;
}

} // namespace zep
