/*
 * Turns the expiry of a line's timers into events: each callback hands one event to
 * line_change_state through post and reports KTIMER_DONE, so what happens depends on the line and
 * not on the timer. The two functions at the end start the call-end timer and stop the time-outs
 * that belong to a call.
 */
#include "line_timers.h"

#include "log.h"

namespace zep {
namespace {

constexpr int call_end_ms = 30'000;

int post(line& ln, line_event event) {
    line_change_state(ln, event);
    return KTIMER_DONE;
}

} // namespace

int line_incoming_call_noresponse_timeout(line& ln) {
    LOG_TEXT("incoming call no response!");
    return post(ln, LNE_LOCAL_TIMEOUT);
}

int line_incoming_call_noanswer_forward(line& ln) {
    return post(ln, LNE_NOANSWER_FORWARD);
}

int line_call_end_timeout_timer(line& ln) {
    return post(ln, LNE_LOCAL_TIMEOUT);
}

int lne_caller_drop_call_timer(line& ln) {
    return post(ln, LNE_CALLER_DROP_TIMEOUT);
}

int lne_indication_tone_timer(line& ln) {
    // The call-end timer posts the same event, so if left running it could deliver
    // LNE_LOCAL_TIMEOUT a second time.
    cancel(ln, line_call_end_timeout_timer);
    return post(ln, LNE_LOCAL_TIMEOUT);
}

int line_ct_waiting_timeout(line& ln) {
    return post(ln, LNE_CT_WT_TIMEOUT);
}

int line_hook_off_timer(line& ln) {
    LOG_CHECKPOINT();
    return post(ln, LUE_HOOK_OFF);
}

int line_hook_on_timer(line& ln) {
    LOG_CHECKPOINT();
    return post(ln, LUE_HOOK_ON);
}

int line_hook_flash_timer(line& ln) {
    return post(ln, LUE_HOOK_FLASH);
}

int line_transfer_ex_timer(line& ln) {
    return post(ln, LUE_TRANSFER_EX);
}

int mode4_lne_retrieve_timer(line& ln) {
    LOG_CHECKPOINT();
    return post(ln, LNE_RETRIEVE);
}

int mode4_lne_held_timer(line& ln) {
    LOG_CHECKPOINT();
    return post(ln, LNE_HELD_TIMER);
}

void arm_call_end_timer(line& ln) {
    arm(ln, line_call_end_timeout_timer, call_end_ms);
}

// The hook, transfer, retrieve and held timers are left out, so an event that a handler has sent
// its own line still arrives.
void cancel_call_timers(line& ln) {
    for (const auto timer : {line_call_end_timeout_timer, line_incoming_call_noresponse_timeout,
                             line_incoming_call_noanswer_forward, lne_caller_drop_call_timer,
                             lne_indication_tone_timer, line_ct_waiting_timeout})
        cancel(ln, timer);
}

} // namespace zep
