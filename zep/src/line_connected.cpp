/*
 * Handles a line whose call is up, held by the peer or ending. Handlers that end a call first
 * report to the channel, while pst_current_call still points to it, and only then hang it up or
 * release it. Hanging up sends the peer what the call's progress demands, while releasing sends
 * nothing. A transfer session that has the call as its first one is told of the end as well.
 */
#include "line_calls.h"
#include "line_handlers.h"
#include "line_text.h"
#include "line_timers.h"
#include "log.h"
#include "phone_media.h"
#include "phone_search.h"
#include "phone_ua.h"

namespace zep {
namespace {

constexpr int indication_tone_delay_ms = 500;

// When the peer has asked us to transfer the current call, the call to the target must end with it.
bool end_transfer_of_current_call(line& ln) {
    const call* c = ln.pst_current_call;
    ct_session* session = c ? phone_search_ct_session_by_call(phone_of(ln), *c) : nullptr;
    // The session may also have been found by its other call, whose end is not this event. True
    // only if the session accepts the event.
    return session && session->pst_first_call == c &&
           ct_session_post_event(*session, CT_EV_FIRST_CALL_END) == 0;
}

void end_current_call(line& ln) {
    // The session is told before the hang-up, while the current call can still be looked up.
    end_transfer_of_current_call(ln);
    hang_up_current_call(ln);
    ln.i_flash_hold = false;
}

} // namespace

// The tone is not sent at once: the timer is armed to run 500 ms after the media is enabled.
void reconnect_with_tone(line& ln) {
    if (ln.pst_current_call)
        phone_enable_media(*ln.pst_current_call);
    cancel_call_timers(ln);
    arm(ln, lne_indication_tone_timer, indication_tone_delay_ms);
}

int on_connected_lue_hook_off(line& ln) {
    // Without an armed transfer, or with one that cannot be carried out, hanging up ends the call
    // in the ordinary way.
    if (ln.i_transfer_flag == TRANSFER_ARMED && can_transfer_attended(ln)) {
        tell(ln, {"idle"});
        transfer_attended(ln);
        return 0;
    }
    show_idle_after_call(ln);
    end_current_call(ln);
    return 0;
}

int on_connected_lue_input(line& ln) {
    phone_dtmf(ln, ln.s_input);
    return 0;
}

int on_connected_lue_t38(line& ln) {
    // When T.38 is not allowed the request is accepted without effect; only a missing call or a
    // failed re-INVITE gives -1.
    if (!ln.i_t38_allowed || (ln.pst_current_call && phone_reinvite(*ln.pst_current_call, REINVITE_T38) == 0))
        return 0;
    LOG_TEXT("reinvite failed!");
    return -1;
}

int on_connected_lne_call_end(line& ln) {
    show_call_end(ln, ln.pst_current_call);
    // With gi_auto_idle at 0 no timer is armed here, so the line does not leave this state by that
    // timeout.
    if (options.gi_auto_idle != 0)
        arm(ln, line_call_end_timeout_timer, options.gi_auto_idle);
    release_current_call(ln);
    ln.i_flash_hold = false;
    return 0;
}

int on_connected_retrieve_fail(line& ln) {
    tell_default(ln, {"display CALL END"});
    report_cdr(ln, close_record(ln, ln.pst_current_call));
    tell_default(ln, {"bz"});
    tell_old(ln, {"REASON CALLEND", "hu"});
    end_current_call(ln);
    return 0;
}

int on_call_lost(line& ln) {
    show_call_end(ln, ln.pst_current_call);
    cancel_call_timers(ln);
    arm_call_end_timer(ln);
    // Only an answered call is hung up. An unanswered one is merely released below, without a
    // message to the peer.
    if (ln.pst_current_call && ln.pst_current_call->i_answered)
        end_current_call(ln);
    release_current_call(ln);
    return 0;
}

int on_connected_lne_held(line& ln) {
    if (ln.pst_current_call)
        phone_disable_media(*ln.pst_current_call);
    if (options.gi_lc_music_on_hold)
        tell_default(ln, {"music"});
    tell(ln, {"held"});
    return 0;
}

int on_connected_lne_refresh(line& ln) {
    show_active_call(ln, "");
    return 0;
}

int on_connected_lne_gen_indication_tone(line& ln) {
    tell(ln, {"tonef5"});
    return 0;
}

// A transfer session sends the BYE for its own call.
int on_held_lue_hook_off(line& ln) {
    // Comes before the branches, one of which clears pst_current_call. If the session takes the
    // event, the line just lets go of the call.
    show_idle_after_call(ln);
    if (end_transfer_of_current_call(ln))
        ln.pst_current_call = nullptr;
    else
        hang_up_current_call(ln);
    return 0;
}

int on_held_lne_retrieve(line& ln) {
    LOG_TEXT("line handle retrieve");
    tell_default(ln, {"ss"});
    if (speaks(UI_DIALECT_CCP))
        describe_call(ln, "\n");
    if (ln.pst_current_call)
        phone_enable_media(*ln.pst_current_call);
    tell(ln, {"retrieved"});
    line_show_pending_call(ln);
    return 0;
}

int on_held_lne_call_end(line& ln) {
    show_call_end(ln, ln.pst_current_call);
    arm_call_end_timer(ln);
    release_current_call(ln);
    return 0;
}

int on_dial_lne_retrieve(line& ln) {
    tell(ln, {"ss"});
    show_active_call(ln, "");
    reconnect_with_tone(ln);
    return 0;
}

int lne_bye(line& ln) {
    // Cancels its own timer as well as the caller-drop timer, so that neither comes back to a call
    // that is already being ended.
    cancel(ln, lne_bye);
    cancel(ln, lne_caller_drop_call_timer);
    return ln.pst_current_call ? phone_bye(*ln.pst_current_call) : -1;
}

} // namespace zep
