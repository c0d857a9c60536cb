/*
 * Takes a call from its arrival until it is answered, refused, forwarded or given up, and likewise
 * prompts the user to pick up a call that is being retrieved. Ringing sends the caller and ring
 * texts and arms one timer. The event that ends the ringing changes the display and then deals
 * with ln.pst_current_call. Replies, forwards and call records all need that call, so they come
 * before release_current_call.
 */
#include "line_calls.h"
#include "line_handlers.h"
#include "line_text.h"
#include "line_timers.h"
#include "log.h"
#include "phone_ua.h"

namespace zep {
namespace {

constexpr std::size_t max_caller_text = 127;

std::string caller_id_text(const line& ln) {
    // The cut applies to the line id and number together, before the display name is added, so the
    // name is not shortened here.
    const std::string caller = with_line_id(ln, line_get_user_name(ln)).substr(0, max_caller_text);
    return strformat("ci(%s,%s)", caller, line_get_display_name(ln));
}

std::string ring_text(const line& ln, const call& c) {
    return options.gi_cs_phone ? strformat("rg%d %s", ln.i_ring_pattern, call_get_call_id(c))
                               : strformat("rg%d", ln.i_ring_pattern);
}

bool forwards_unanswered_calls(const alias* account) {
    return account && !account->s_forward_number.empty() &&
           (account->i_forward_type == FORWARD_NO_ANSWER ||
            account->i_forward_type == FORWARD_BUSY_OR_NO_ANSWER);
}

void limit_ringing(line& ln) {
    // An earlier call timer is cancelled first, so that it cannot cut this ringing short.
    cancel_call_timers(ln);
    arm(ln, line_incoming_call_noresponse_timeout, options.unanswer_exp);
}

void show_missed_call(line& ln) {
    cancel_call_timers(ln);
    tell_default(ln, {"ss"});
    show_idle_after_call(ln);
    tell_old(ln, {"hu"});
}

void stop_ringing(line& ln) {
    tell(ln, {"ss"});
    show_idle(ln);
}

void answer_current_call(line& ln, int status) {
    if (ln.pst_current_call)
        phone_unanswer(*ln.pst_current_call, status);
}

int release_unanswered_call(line& ln) {
    // The record is made from the current call, so it has to be closed before the release.
    report_cdr(ln, close_record(ln, ln.pst_current_call));
    release_current_call(ln);
    return 0;
}

} // namespace

int on_idle_lne_call_in(line& ln) {
    call* c = ln.pst_current_call;
    if (!c)
        return -1;
    tell(ln, {caller_id_text(ln)});
    // std::exchange empties the called number, so it is announced once, and a later ring of the
    // same call gets the ordinary ring text.
    if (options.gi_gateway && !c->s_called_number.empty())
        tell(ln, {"fw" + std::exchange(c->s_called_number, {})});
    else
        tell(ln, {ring_text(ln, *c)});

    if (forwards_unanswered_calls(ln.pst_alias)) {
        cancel_call_timers(ln);
        arm(ln, line_incoming_call_noanswer_forward, options.unanswer_fw_exp);
    } else {
        limit_ringing(ln);
    }
    return 0;
}

int on_dial_lne_call_in(line& ln) {
    if (!ln.pst_current_call)
        return -1;
    tell_default(ln, {"idle", caller_id_text(ln), ring_text(ln, *ln.pst_current_call)});
    limit_ringing(ln);
    return 0;
}

int on_ringing_lue_hook_on(line& ln) {
    LOG_TEXT("line handle hook up");
    // The user can answer a waiting call instead of the ringing one. The selected call becomes the
    // current one, and the ringing call goes into the queue.
    if (call* selected = selected_pending_call(ln)) {
        if (call* ringing = std::exchange(ln.pst_current_call, selected))
            line_queue_waiting_call(*ringing);
        klist_remove(ln.st_pending_calls, *selected);
    }
    // This is checked after the swap, since a selected call can fill an empty pst_current_call.
    if (!ln.pst_current_call)
        return -1;
    cancel_call_timers(ln);

    tell(ln, {"ss", "CONNECTED",
              strformat("callstate %s,%s,0", line_get_user_name(ln), line_get_display_name(ln))});
    line_show_pending_call(ln);
    report_used_alias_state(ln, "USED");
    take_call(ln, *ln.pst_current_call);
    return 0;
}

int on_ringing_lne_call_end(line& ln) {
    show_missed_call(ln);
    release_current_call(ln);
    return 0;
}

int on_ringing_lue_hook_off(line& ln) {
    show_missed_call(ln);
    hang_up_current_call(ln);
    return 0;
}

int on_ringing_lue_dnd(line& ln) {
    show_missed_call(ln);
    // The 480 reply has to go out while pst_current_call still points at the call.
    answer_current_call(ln, SIP_TEMPORARILY_UNAVAILABLE);
    release_current_call(ln);
    return 0;
}

int on_ringing_noresponse_timeout(line& ln) {
    stop_ringing(ln);
    // In this mode the caller gets 180 Ringing before the final 408, in the others only the 408.
    if (options.gi_omode == MODE_NO_CALL_WAITING)
        answer_current_call(ln, SIP_RINGING);
    answer_current_call(ln, SIP_REQUEST_TIME_OUT);
    return release_unanswered_call(ln);
}

int on_ringing_noanswer_forward(line& ln) {
    LOG_TEXT("no answer forward");
    stop_ringing(ln);
    // Without an INVITE transaction or an account nothing is forwarded, and the call is only
    // recorded and released.
    if (const call* c = ln.pst_current_call; c && c->pst_invite_transaction && ln.pst_alias)
        forward_process(*c->pst_invite_transaction, *ln.pst_alias);
    return release_unanswered_call(ln);
}

// A console shows every call that wants the line, not only the one that rings.
int on_ringing_call_in(line& ln) {
    if (!options.gi_cs_phone)
        return 0;
    if (ln.st_pending_calls.empty())
        tell(ln, {"LINEX NOPEND"});
    if (options.gi_pending_lbc)
        for (const call& c : ln.st_pending_calls)
            show_pending_call(c, ln);
    report_used_alias_state(ln, "INCOMING");
    return 0;
}

int on_idle_lne_retrieve(line& ln) {
    LOG_TEXT("retrieving call");
    const std::string user = line_get_user_name(ln);
    tell_default(ln, {strformat("SCRI PICK UP TO RECONNECT %s", user), "lchold"});
    set_ccp_info(ln, strformat("number: %s\nname: %s\n", user, line_get_display_name(ln)));
    // The user gets as long to pick up as for a new call.
    limit_ringing(ln);
    return 0;
}

int on_retrieving_lue_hook_on(line& ln) {
    LOG_TEXT("line handle hook up");
    tell_default(ln, {"dial", "ss"});
    describe_call(ln, "");
    show_pending_unless_old(ln);
    report_used_alias_state(ln, "USED");
    reconnect_with_tone(ln);
    return 0;
}

int on_retrieving_noresponse_timeout(line& ln) {
    stop_ringing(ln);
    hang_up_current_call(ln);
    return 0;
}

} // namespace zep
