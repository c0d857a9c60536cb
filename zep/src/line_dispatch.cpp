#include "line_calls.h"
#include "line_handlers.h"
#include "line_timers.h"
#include "log.h"
#include "phone_ua.h"

// With the option "dispatch" the channel decides what becomes of a call that arrives during another. The
// first word of a decision is about the current call, the second about the waiting one.

namespace zep {
namespace {

// Time for the caller's ACK, before which it would refuse a re-INVITE.
constexpr int hold_after_answer_ms = 100;

int decide(line& ln, int (*decision)(line&, call& waiting)) {
    call* first = klist_first(ln.st_pending_calls);
    if (!first) {
        LOG_TEXT("No pending call");
        return -1;
    }
    return first->i_answered ? 0 : decision(ln, *first);
}

int dispatching_holding(call& answered) {
    if (answered.i_mode != CALL_MODE_WAITING)
        return KTIMER_DONE;
    answered.i_start_time = board::wall_time();
    if (phone_reinvite(answered, REINVITE_HOLD) != 0) {
        LOG_TEXT("reinvite failed!");
        return KTIMER_DONE;
    }
    answered.i_mode = CALL_MODE_HELD;
    if (answered.parent.pst_current_call)
        on_connected_lne_refresh(answered.parent);
    return KTIMER_DONE;
}

int answer_and_hold(line& ln, call& waiting) {
    phone_connect(waiting);
    ktimer_restart(timers_of(ln), hold_after_answer_ms, dispatching_holding, waiting);
    return 0;
}

int reject(line&, call& waiting) {
    hang_up(waiting);
    return 0;
}

int answer(line& ln, call& waiting) {
    take_call(ln, waiting);
    return on_connected_lne_refresh(ln);
}

int drop_and_answer(line& ln, call& waiting) {
    hang_up_current_call(ln);
    return answer(ln, waiting);
}

int hold_and_answer(line& ln, call& waiting) {
    return hold_current_call(ln, pending_end::back) == 0 ? answer(ln, waiting) : -1;
}

} // namespace

int on_connected_dispatching_keep_hold(line& ln) {
    return decide(ln, answer_and_hold);
}

int on_connected_dispatching_keep_reject(line& ln) {
    return decide(ln, reject);
}

int on_connected_dispatching_keep_wait(line& ln) {
    return decide(ln, [](line& busy, call&) { return on_connected_lne_refresh(busy); });
}

int on_connected_dispatching_drop_answer(line& ln) {
    return decide(ln, drop_and_answer);
}

int on_connected_dispatching_hold_answer(line& ln) {
    return decide(ln, hold_and_answer);
}

} // namespace zep
