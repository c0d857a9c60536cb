#include "timer_keys.h"

#include "log.h"
#include "options.h"

#include "board/clock.h"
#include "board/syscfg.h"
#include "board/text.h"
#include "zep/sip_stack/escape.h"
#include "zep/sip_stack/timers.h"

#include <climits>

namespace zep {
namespace {

constexpr int left_to_the_stack = -1;

// A key and its range, in the key's own unit.
struct timer_key {
    std::string_view name;
    int least;
    int most;
    int out_of_range;
};

constexpr timer_key t1_key{"RETRANSMIT_T1", 200, 2000, 500};
constexpr timer_key t2_key{"RETRANSMIT_T2", 2000, 8000, 4000};
constexpr timer_key non_invite_key{"NON_INVITE_TS_EXP", 2, 180, 32};
constexpr timer_key invite_key{"INVITE_TS_EXP", 5, 360, 180};
constexpr timer_key unanswer_key{"UNANSWER_EXP", 32, 600, 32};
constexpr timer_key unanswer_forward_key{"UNANSWER_FW_EXP", 5, 600, 30};
constexpr timer_key callee_unanswer_key{"CALLEE_UNANSWER_EXP", 16, INT_MAX, 0};
constexpr timer_key keepalive_key{"SIP_KEEPALIVE_INTERVAL", 1, 600, 10};

std::optional<int> read_key(const timer_key& key) {
    const std::string text = board::getsyscfg(key.name).value_or("");
    if (text.empty())
        return std::nullopt;
    const int value = board::to_int(text, 0);
    return value >= key.least && value <= key.most ? value : key.out_of_range;
}

int read_seconds_as_ms(const timer_key& key, int when_absent) {
    const auto seconds = read_key(key);
    return seconds ? board::seconds_to_ms(*seconds) : when_absent;
}

} // namespace

void set_osip_default_value() {
    const int t1 = read_key(t1_key).value_or(left_to_the_stack);
    const int t2 = read_key(t2_key).value_or(left_to_the_stack);
    const int non_invite = read_seconds_as_ms(non_invite_key, left_to_the_stack);
    const int invite = read_seconds_as_ms(invite_key, left_to_the_stack);
    options.unanswer_exp = read_seconds_as_ms(unanswer_key, options.unanswer_exp);
    options.unanswer_fw_exp = read_seconds_as_ms(unanswer_forward_key, options.unanswer_fw_exp);
    options.gi_caller_drop_call_exp =
        read_seconds_as_ms(callee_unanswer_key, options.gi_caller_drop_call_exp);
    LOG_VALUES("t1=%d t2=%d iv_ts=%d non_iv_ts=%d unanswer_exp=%d", t1, t2, invite, non_invite,
               options.unanswer_exp);
    set_osip_timer_value(t1, t2, non_invite, invite);

    if (board::getsyscfg("SIP_MSG_POUND_AS_POUND") == "1")
        set_osip_pound_as_alphanum(1);
    options.keepalive_exp = read_key(keepalive_key).value_or(options.keepalive_exp);
}

} // namespace zep
