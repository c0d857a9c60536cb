#include "timers.h"

#include "board/clock.h"

#include <algorithm>
#include <cstdio>

namespace zep {
namespace {

constexpr int timer_e_in_proceeding = 4000;

// Keeps a doubled interval, and the library's sum of microseconds, within an int.
constexpr int longest_interval = 1'000'000'000;

std::chrono::microseconds clock_lead{0};

// A transport that needs no retransmissions has these timers off, which the library writes as -1.
bool is_on(int length) {
    return length > 0;
}

// The library's `*_start` members hold the moment at which a timer fires.
void start_timer(int& length, timeval& deadline, int milliseconds) {
    length = milliseconds;
    osip_gettimeofday(&deadline, nullptr);
    add_gettimeofday(&deadline, milliseconds);
}

} // namespace

void set_osip_timer_value(int t1, int t2, int non_invite_timeout, int invite_timeout) {
    const auto take = [](int& value, int given) {
        if (given > 0)
            value = std::min(given, longest_interval);
    };
    take(retransmit_t1, t1);
    take(retransmit_t2, t2);
    take(non_invite_ts_exp, non_invite_timeout);
    take(invite_ts_exp, invite_timeout);
    std::printf("t1=%d t2=%d iv_ts=%d non_iv_ts=%d\n", retransmit_t1, retransmit_t2, invite_ts_exp,
                non_invite_ts_exp);
}

void apply_timer_values(osip_transaction_t& transaction) {
    if (osip_ict_t* ict = transaction.ict_context) {
        if (is_on(ict->timer_a_length))
            start_timer(ict->timer_a_length, ict->timer_a_start, retransmit_t1);
        start_timer(ict->timer_b_length, ict->timer_b_start, invite_ts_exp);
    }
    if (osip_nict_t* nict = transaction.nict_context)
        start_timer(nict->timer_f_length, nict->timer_f_start, non_invite_ts_exp);
    if (osip_ist_t* ist = transaction.ist_context; ist && is_on(ist->timer_g_length))
        ist->timer_g_length = retransmit_t1;
}

// The library derives each interval of timer E from its constants, so it is set anew after every sending.
void run_nict_event(osip_transaction_t& transaction, osip_ptr<osip_event_t> event) {
    osip_nict_t& nict = *transaction.nict_context;
    const type_t type = event->type;
    const int last_interval = nict.timer_e_length;
    osip_transaction_execute(&transaction, event.release());
    if (!is_on(last_interval))
        return;

    if (type == SND_REQUEST)
        start_timer(nict.timer_e_length, nict.timer_e_start, retransmit_t1);
    else if (type == TIMEOUT_E && transaction.state == NICT_TRYING)
        start_timer(nict.timer_e_length, nict.timer_e_start, std::min(2 * last_interval, retransmit_t2));
    else if (type == TIMEOUT_E && transaction.state == NICT_PROCEEDING)
        start_timer(nict.timer_e_length, nict.timer_e_start, timer_e_in_proceeding);
}

inclusive_deadlines::inclusive_deadlines() {
    clock_lead = std::chrono::microseconds(1);
}

inclusive_deadlines::~inclusive_deadlines() {
    clock_lead = {};
}

} // namespace zep

// The library reads the time through the dynamic linker, which prefers the program's definition. So its
// timers run on the same clock as ours.
extern "C" int osip_gettimeofday(timeval* tp, void*) {
    using namespace std::chrono;
    const auto now = duration_cast<microseconds>(board::now().time_since_epoch()) + zep::clock_lead;
    tp->tv_sec = static_cast<time_t>(now / seconds(1));
    tp->tv_usec = static_cast<suseconds_t>((now % seconds(1)).count());
    return 0;
}
