#include "line_state.h"

#include "ccp.h"
#include "line_calls.h"
#include "line_handlers.h"
#include "line_table.h"
#include "line_text.h"

#include <algorithm>

namespace zep {
namespace {

constexpr struct {
    line_state state;
    const char* text;
} line_state_cmd_array[] = {
    {LS_START_IN_PROGRESS, "START-IN-PROGRESS"},
    {LS_REGISTRY_FAIL, "REGISTRY-FAIL"},
    {LS_IDLE, "IDLE"},
    {LS_IDLE_ERROR, "IDLE-ERROR"},
    {LS_DIAL, "DIAL"},
    {LS_DIAL_ERROR, "DIAL-ERROR"},
    {LS_DIALING, "DIALING"},
    {LS_REMOTE_BUSY, "REMOTE-BUSY"},
    {LS_REMOTE_RINGING, "REMOTE-RINGING"},
    {LS_REMOTE_IN_PROG, "REMOTE-IN-PROG"},
    {LS_CONNECTED, "CONNECTED"},
    {LS_CALL_END, "CALL-END"},
    {LS_RINGING, "RINGING"},
    {LS_RETRIEVING, "RETRIEVING"},
    {LS_HOLDING, "HOLDING"},
    {LS_HELD, "HELD"},
    {LS_CT_DIAL, "CT-DIAL"},
    {LS_CT_WAITING, "CT-WAITING"},
    {LS_CONF_WAITING, "CONF-WAITING"},
    {LS_CT_FAILED, "CT-FAILED"},
    {LS_LOCAL_CONF, "LOCAL-CONF"},
    {LS_LOGOUT, "LOGOUT"},
};

const char* state_text(line_state state) {
    for (const auto& row : line_state_cmd_array)
        if (row.state == state)
            return row.text;
    return "UNKNOWN";
}

bool has_registry_states() {
    return speaks(UI_DIALECT_CCP) && options.gi_omode == MODE_SERVER_TRANSFER;
}

template <class T>
bool is_one_of(T value, std::initializer_list<T> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

bool is_on_hook(line_state state) {
    return is_one_of(state, {LS_IDLE, LS_IDLE_IN_HELD, LS_IDLE_ERROR, LS_LOGOUT, LS_START_IN_PROGRESS,
                             LS_REGISTRY_FAIL, LS_HW_FAIL});
}

// A peer's re-INVITE makes a pending call current in any state, also in those that have no use for one. There
// it would be overwritten by the next call, and never be hung up.
void keep_current_call_only_where_used(line& ln) {
    const bool used = is_one_of(ln.nm_state, {LS_DIALING, LS_REMOTE_RINGING, LS_REMOTE_IN_PROG, LS_CONNECTED,
                                              LS_RINGING, LS_RETRIEVING, LS_HELD, LS_HELD_ON_DIALING,
                                              LS_HELD_ON_REMOTE_RINGING, LS_CT_FAILED, LS_LOCAL_CONF});
    const bool being_set_up = ln.pst_current_call && !ln.pst_current_call->i_incoming &&
                              !ln.pst_current_call->i_answered && !is_on_hook(ln.nm_state);
    if (!used && !being_set_up)
        set_current_call_aside(ln);
}

// The current call ends with these events whether or not the state has a row for them. Without this last
// resort the channel would stay off hook, and paying, on a call that has gone.
bool loses_call_unnoticed(const line& ln, line_event event) {
    return is_one_of(event, {LNE_CALL_END, LNE_REMOTE_BUSY, LNE_REINVITE_FAIL, LNE_TIMEOUT}) &&
           ln.pst_current_call && !line_state_handle().find(ln.nm_state, event);
}

} // namespace

line_state initial_line_state() {
    return has_registry_states() ? LS_START_IN_PROGRESS : LS_IDLE_ERROR;
}

line_event registration_lost_event() {
    return has_registry_states() ? LNE_REGISTRY_FAIL : LNE_DISCONNECT;
}

void line_send_state(line& ln, line_state state) {
    if (speaks(UI_DIALECT_CCP))
        line_ui_cmd(ln, build_state_message(state_text(state), std::exchange(ln.s_ccp_info, {})));
}

void line_drop_current_call(line& ln) {
    if (is_on_hook(ln.nm_state))
        return hang_up_current_call(ln);
    on_call_lost(ln);
    ln.nm_state = LS_CALL_END;
    line_send_state(ln, LS_CALL_END);
}

int line_change_state(line& ln, line_event event) {
    if (loses_call_unnoticed(ln, event)) {
        line_drop_current_call(ln);
        return 0;
    }

    const int result = state_proc_event(line_state_handle(), event, ln.nm_state, ln);
    keep_current_call_only_where_used(ln);
    // A transfer that was begun and left, or has no call any more, must not move the calls that come after
    // it.
    if (is_on_hook(ln.nm_state) || ln.st_pending_calls.empty()) {
        ln.i_transfer_flag = TRANSFER_NONE;
        ln.s_transfer_target.clear();
    }
    return result;
}

} // namespace zep
