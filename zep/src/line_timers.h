#pragma once

#include "app.h"

// A line's timers. Each posts one event, to whatever state the line is in by then.

namespace zep {

int line_incoming_call_noresponse_timeout(line& ln);
int line_incoming_call_noanswer_forward(line& ln);
int line_call_end_timeout_timer(line& ln);
int lne_caller_drop_call_timer(line& ln);
int lne_indication_tone_timer(line& ln);
int line_ct_waiting_timeout(line& ln);

// Armed with 0 ms, these are how a handler sends its own line the next event.
int line_hook_off_timer(line& ln);
int line_hook_on_timer(line& ln);
int line_hook_flash_timer(line& ln);
int line_transfer_ex_timer(line& ln);
int mode4_lne_retrieve_timer(line& ln);
int mode4_lne_held_timer(line& ln);

// A line runs at most one timer of each kind.
inline void arm(line& ln, ktimer_callback<line> timer, int delay_ms = 0) {
    ktimer_restart(timers_of(ln), delay_ms, timer, ln);
}

inline void cancel(line& ln, ktimer_callback<line> timer) {
    ktimer_reset(timers_of(ln), timer, ln);
}

// Frees a line whose channel does not hang up on the busy tone.
void arm_call_end_timer(line& ln);

// Cancels the time-outs of the line's last call, so that none of them strikes the next.
void cancel_call_timers(line& ln);

} // namespace zep
