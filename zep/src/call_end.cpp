#include "call_end.h"

#include "app.h"
#include "call_request.h"
#include "line_calls.h"
#include "log.h"
#include "phone_media.h"
#include "phone_search.h"
#include "phone_ua.h"

namespace zep {
namespace {

constexpr int ack_timeout_ms = 32'000; // 64 times the standard T1

ct_session* session_of(const call& c) {
    return phone_search_ct_session_by_call(phone_of(c), c);
}

int call_ack_timeout_timer(call& c) {
    LOG_TEXT("no ack for our answer!");
    call_drop(c);
    return KTIMER_DONE;
}

} // namespace

void call_peer_ended(call& c) {
    c.i_peer_ended = true;
    if (ct_session* session = session_of(c))
        ct_session_call_ended(*session, c);
    else
        line_call_ended_by_peer(c);
}

void call_drop(call& c) {
    call_send_bye(c);
    call_peer_ended(c);
}

void call_invite_failed(call& c) {
    line& ln = c.parent;
    if (ct_session* session = session_of(c)) {
        ct_session_post_event(*session, CT_EV_REMOTE_BUSY);
    } else if (ln.pst_current_call == &c) {
        phone_close_media(c);
        line_change_state(ln, LNE_REMOTE_BUSY);
    }
    call_destroy(c);
}

void call_reinvite_failed(call& c, int status) {
    line& ln = c.parent;
    if (session_of(c))
        return; // the transfer decides what becomes of it
    // A refusal leaves the session as it was (RFC 3261, 14.1), but a 481 or 408 says that the dialog is
    // gone (12.2.1.2).
    if (status != SIP_CALL_TRANSACTION_DOES_NOT_EXIST && status != SIP_REQUEST_TIME_OUT)
        return line_reinvite_refused(c);
    if (ln.pst_current_call != &c)
        return call_drop(c);
    phone_close_media(c);
    line_change_state(ln, LNE_REINVITE_FAIL);
    phone_bye(c);
}

void call_await_ack(call& c) {
    ktimer_restart(timers_of(c), ack_timeout_ms, call_ack_timeout_timer, c);
}

void call_ack_received(call& c) {
    ktimer_reset(timers_of(c), call_ack_timeout_timer, c);
}

} // namespace zep
