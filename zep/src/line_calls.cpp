/*
 * Moves calls between a line's current place and its pending list, and ends them with the message
 * that their progress calls for. A call's i_mode changes along with its place, and other code
 * finds calls by it. Unanswered calls that wait here are under a time limit. What the peer does
 * reaches the line as a state event, with a flag set in the call beforehand for the handlers to
 * read.
 */
#include "line_calls.h"

#include "app.h"
#include "line_text.h"
#include "log.h"
#include "phone_ua.h"

namespace zep {
namespace {

bool is_pending(const call& c) {
    return klist_search(c.parent.st_pending_calls, [&](const call& other) { return &other == &c; });
}

// A caller that vanishes sends no CANCEL, and would keep its place and its media session for ever.
int waiting_call_timeout(call& c) {
    // take_call does not itself cancel this timer, so the call may have been answered or become
    // current by now, and is then left alone.
    if (!c.i_answered && is_pending(c)) {
        phone_unanswer(c, SIP_REQUEST_TIME_OUT);
        call_destroy(c);
        line_change_state(c.parent, LNE_REFRESH);
    }
    return KTIMER_DONE;
}

void limit_waiting(call& c) {
    ktimer_restart(timers_of(c), options.unanswer_exp, waiting_call_timeout, c);
}

bool pending_call_callid_cmp(const call& c, const line& ln) {
    // The call's own Call-ID has to be the start of the selected text, not the reverse:
    // "abc@host;x" selects the call "abc@host". A call without a dialog never matches.
    return c.pst_dialog && ln.s_selected_call_id.starts_with(call_get_call_id(c));
}

} // namespace

void hang_up(call& c, int refusal) {
    if (c.i_released)
        return;
    // This test comes first because a call that the peer has ended gets no BYE, even if it was
    // answered.
    if (c.i_peer_ended)
        call_destroy(c);
    else if (c.i_answered)
        phone_bye(c);
    else if (!c.i_incoming)
        phone_cancel(c);
    else {
        phone_unanswer(c, refusal);
        call_destroy(c);
    }
}

void hang_up_current_call(line& ln) {
    if (ln.pst_current_call)
        hang_up(*ln.pst_current_call);
}

void release_current_call(line& ln) {
    if (ln.pst_current_call)
        call_destroy(*ln.pst_current_call);
}

void line_call_ended_by_peer(call& c) {
    line& ln = c.parent;
    // Set before the event, so that a handler that hangs up the call only destroys it.
    c.i_peer_ended = true;
    if (ln.pst_current_call == &c) {
        line_change_state(ln, LNE_CALL_END);
    } else if (is_pending(c)) {
        // A holding line reports the end of the call that it holds, and so must still find it.
        if (ln.nm_state != LS_HOLDING)
            call_destroy(c);
        line_change_state(ln, LNE_REFRESH);
    }
    // Also covers a call that is neither current nor pending, and one that the line's handler has
    // left alone.
    call_destroy(c);
}

void line_reinvite_refused(call& c) {
    // The flag stands only while the event is handled. It tells the conference handler whether the
    // refusal came from its held party.
    c.i_reinvite_refused = true;
    line_change_state(c.parent, LNE_INVITE_FAIL);
    c.i_reinvite_refused = false;
}

void line_queue_waiting_call(call& c) {
    c.i_mode = CALL_MODE_WAITING;
    klist_push_back(c.parent.st_pending_calls, &c);
    limit_waiting(c);
}

int hold_current_call(line& ln, pending_end where) {
    call* c = ln.pst_current_call;
    if (!c || phone_reinvite(*c, REINVITE_HOLD) != 0) {
        LOG_TEXT("reinvite failed!");
        return -1;
    }
    put_current_call_on_hold(ln, where);
    return 0;
}

void put_current_call_on_hold(line& ln, pending_end where) {
    call* c = ln.pst_current_call;
    if (!c)
        return;
    c->i_mode = CALL_MODE_HELD;
    ln.pst_current_call = nullptr;
    ln.s_transfer_target.clear();
    if (where == pending_end::front)
        klist_push(ln.st_pending_calls, c);
    else
        klist_push_back(ln.st_pending_calls, c);
}

// The call leaves the list before the former current call is pushed to its front. If resuming
// fails, the line is left without a current call, and the former one stays pending behind this
// one.
int take_call(line& ln, call& c) {
    klist_remove(ln.st_pending_calls, c);
    if (ln.pst_current_call != &c)
        set_current_call_aside(ln);
    ln.pst_current_call = &c;
    ln.s_transfer_target.clear();

    if (!c.i_answered) {
        c.i_start_time = board::wall_time();
        phone_connect(c);
    } else if (phone_reinvite(c, REINVITE_RESUME) != 0) {
        LOG_TEXT("reinvite falied");
        set_current_call_aside(ln);
        return -1;
    }
    c.i_mode = CALL_MODE_NORMAL;
    return 0;
}

call* selected_pending_call(line& ln) {
    call* selected = klist_search(ln.st_pending_calls, pending_call_callid_cmp, ln);
    // A selection that matches no pending call is kept.
    if (selected)
        ln.s_selected_call_id.clear();
    return selected;
}

void set_current_call_aside(line& ln) {
    call* c = ln.pst_current_call;
    if (!c)
        return;
    // Nobody would ever take an outgoing call that is still being set up off the list.
    if (!c->i_answered && !c->i_incoming)
        return hang_up(*c);

    ln.pst_current_call = nullptr;
    // An unanswered incoming call goes back to waiting, with its time limit started afresh.
    c->i_mode = c->i_answered ? CALL_MODE_HELD : CALL_MODE_WAITING;
    klist_push(ln.st_pending_calls, c);
    if (!c->i_answered)
        limit_waiting(*c);
}

} // namespace zep
