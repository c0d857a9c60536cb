#include "timers.h"

#include "zep/src/log.h"

#include "board/clock.h"
#include "board/text.h"

#include <algorithm>

namespace zep {
namespace {

constexpr time_t timer_off = -1;
constexpr int timer_e_in_proceeding = 4000;

// Keeps a doubled interval within an int.
constexpr int longest_interval = 1'000'000'000;

std::chrono::microseconds clock_lead{0};

timeval to_timeval(board::time_point moment) {
    using namespace std::chrono;
    const auto time = duration_cast<microseconds>(moment.time_since_epoch());
    return {static_cast<time_t>(time / seconds(1)), static_cast<suseconds_t>((time % seconds(1)).count())};
}

board::time_point earliest(std::initializer_list<timeval> deadlines) {
    using namespace std::chrono;
    auto first = board::time_point::max();
    for (const timeval& each : deadlines)
        if (each.tv_sec != timer_off)
            first = std::min(first, board::time_point(seconds(each.tv_sec) + microseconds(each.tv_usec)));
    return first;
}

bool needs_retransmissions(const osip_transaction_t& transaction) {
    return !board::istarts_with(board::view(transaction.topvia->protocol), "TCP");
}

// The library's `*_start` members hold the moment at which a timer fires.
void start_timer(int& length, timeval& deadline, int milliseconds) {
    length = milliseconds;
    deadline = to_timeval(board::now() + std::chrono::milliseconds(milliseconds));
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
    print("t1=%d t2=%d iv_ts=%d non_iv_ts=%d\n", retransmit_t1, retransmit_t2, invite_ts_exp,
          non_invite_ts_exp);
}

void apply_timer_values(osip_transaction_t& transaction) {
    if (osip_ict_t* ict = transaction.ict_context) {
        if (needs_retransmissions(transaction))
            start_timer(ict->timer_a_length, ict->timer_a_start, retransmit_t1);
        start_timer(ict->timer_b_length, ict->timer_b_start, invite_ts_exp);
    }
    if (osip_nict_t* nict = transaction.nict_context)
        start_timer(nict->timer_f_length, nict->timer_f_start, non_invite_ts_exp);
    if (osip_ist_t* ist = transaction.ist_context; ist && needs_retransmissions(transaction))
        ist->timer_g_length = retransmit_t1;
}

// The library derives each interval of timer E from its constants, so it is set anew after every sending.
void run_nict_event(osip_transaction_t& transaction, osip_ptr<osip_event_t> event) {
    osip_nict_t& nict = *transaction.nict_context;
    const type_t type = event->type;
    const int last_interval = nict.timer_e_length;
    osip_transaction_execute(&transaction, event.release());

    if (!needs_retransmissions(transaction))
        nict.timer_e_start.tv_sec = timer_off;
    else if (type == SND_REQUEST)
        start_timer(nict.timer_e_length, nict.timer_e_start, retransmit_t1);
    else if (type == TIMEOUT_E && transaction.state == NICT_TRYING)
        start_timer(nict.timer_e_length, nict.timer_e_start, std::min(2 * last_interval, retransmit_t2));
    else if (type == TIMEOUT_E && transaction.state == NICT_PROCEEDING)
        start_timer(nict.timer_e_length, nict.timer_e_start, timer_e_in_proceeding);
}

board::time_point next_deadline(const osip_transaction_t& transaction) {
    const osip_ict_t* ict = transaction.ict_context;
    const osip_nict_t* nict = transaction.nict_context;
    const osip_ist_t* ist = transaction.ist_context;
    switch (transaction.state) {
    case ICT_CALLING:
        return earliest({ict->timer_a_start, ict->timer_b_start});
    case ICT_COMPLETED:
        return earliest({ict->timer_d_start});
    case NICT_TRYING:
    case NICT_PROCEEDING:
        return earliest({nict->timer_e_start, nict->timer_f_start});
    case NICT_COMPLETED:
        return earliest({nict->timer_k_start});
    case IST_COMPLETED:
        return earliest({ist->timer_g_start, ist->timer_h_start});
    case IST_CONFIRMED:
        return earliest({ist->timer_i_start});
    case NIST_COMPLETED:
        return earliest({transaction.nist_context->timer_j_start});
    default:
        return board::time_point::max();
    }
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
    *tp = zep::to_timeval(board::now() + zep::clock_lead);
    return 0;
}
