#pragma once

#include "owners.h"

#include "board/clock.h"

// The transaction timers of RFC 3261, section 17, that can be configured. All are milliseconds.

namespace zep {

inline int retransmit_t1 = 500;       // the first interval of timers A, E and G
inline int retransmit_t2 = 4000;      // the longest interval of timer E before any answer
inline int invite_ts_exp = 32000;     // timer B
inline int non_invite_ts_exp = 32000; // timer F

// A value of 0 or less keeps the current one.
void set_osip_timer_value(int t1, int t2, int non_invite_timeout, int invite_timeout);

// For sip_stack: the library's own values are constants, so ours are written over them.
void apply_timer_values(osip_transaction_t& transaction);
void run_nict_event(osip_transaction_t& transaction, osip_ptr<osip_event_t> event);

// When the first of the timers that count in its state fires; time_point::max() when none runs.
board::time_point next_deadline(const osip_transaction_t& transaction);

// The library fires a timer only when its moment has passed. While this lives, it fires at the moment too.
class inclusive_deadlines {
public:
    inclusive_deadlines();
    inclusive_deadlines(const inclusive_deadlines&) = delete;
    inclusive_deadlines& operator=(const inclusive_deadlines&) = delete;
    ~inclusive_deadlines();
};

} // namespace zep
