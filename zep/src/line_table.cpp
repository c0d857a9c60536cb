/*
 * Holds the default table of the line's state machine: for each state, the events it takes, the
 * handler that does the work and the state that follows. line_change_state looks events up in
 * whichever table line_state_handle selects. An event without a row has no handler, but
 * LNE_CALL_END, LNE_REMOTE_BUSY, LNE_REINVITE_FAIL and LNE_TIMEOUT then still drop a current call.
 * Handlers are shared between states where the work is the same, so a change to one can reach
 * several rows.
 */
#include "line_table.h"

#include "line_handlers.h"

namespace zep {
namespace {

// clang-format off
constexpr line_op idle_state_op_array[] = {
    {LUE_HOOK_ON,       on_idle_lue_hook_on,    LS_DIAL},
    {LNE_DISCONNECT,    on_idle_lne_disconnect, LS_IDLE_ERROR},
    {LNE_CALL_IN,       on_idle_lne_call_in,    LS_RINGING},
    {LNE_REFRESH,       on_idle_lne_refresh,    LS_IDLE},
    {LNE_LOCAL_RING,    on_idle_lne_local_ring, LS_CT_FAILED},
    {LNE_CONNECT,       on_idle_lne_connect,    LS_IDLE},
    {LUE_LOGOUT,        on_idle_lue_logout,     LS_LOGOUT},
    {LNE_RETRIEVE,      on_idle_lne_retrieve,   LS_RETRIEVING},
    {LUE_RETRIEVE,      on_idle_lue_retrieve,   LS_CONNECTED},
    {LNE_REGISTRY_FAIL, on_registry_fail,       LS_REGISTRY_FAIL},
    {LUE_HW_FAIL,       on_hw_fail,             LS_HW_FAIL},
};

// Without a registered account the line still takes an incoming call, with the same handler as
// LS_IDLE, but lifting the handset leads to LS_DIAL_ERROR instead of LS_DIAL. LNE_AUTH, LNE_REAUTH
// and LNE_ERRID keep the state; LNE_CONNECT is what leads to LS_IDLE.
constexpr line_op idle_error_state_op_array[] = {
    {LUE_HOOK_ON,       on_idle_error_lue_hook_on, LS_DIAL_ERROR},
    {LNE_CONNECT,       on_idle_error_lne_connect, LS_IDLE},
    {LNE_CALL_IN,       on_idle_lne_call_in,       LS_RINGING},
    {LNE_AUTH,          on_idle_error_lne_auth,    LS_IDLE_ERROR},
    {LNE_REAUTH,        on_idle_error_lne_reauth,  LS_IDLE_ERROR},
    {LNE_ERRID,         on_idle_error_lne_errid,   LS_IDLE_ERROR},
    {LNE_REGISTRY_FAIL, on_registry_fail,          LS_REGISTRY_FAIL},
    {LUE_HW_FAIL,       on_hw_fail,                LS_HW_FAIL},
};

// A flash in LS_CONNECTED leads here, and a second flash, LUE_RETRIEVE or LUE_HOLD leads back to
// LS_CONNECTED. LNE_INVITE_FAIL goes back there as well, since a 488 to our re-INVITE does not end
// the call. The LNE_CALL_IN row is what lets line_search_idle offer a line at dial tone.
constexpr line_op dial_state_op_array[] = {
    {LUE_HOOK_OFF,    on_dial_lue_hook_off,    LS_IDLE},
    {LUE_INPUT,       on_dial_lue_input,       LS_DIALING},
    {LNE_DISCONNECT,  on_dial_lne_disconnect,  LS_DIAL_ERROR},
    {LUE_HOLD,        on_dial_lue_hold,        LS_CONNECTED},
    {LUE_HOOK_FLASH,  on_dial_lue_hook_flash,  LS_CONNECTED},
    {LUE_RETRIEVE,    on_dial_lue_hook_flash,  LS_CONNECTED},
    {LUE_TRANSFER,    on_dial_lue_transfer,    LS_CT_DIAL},
    {LNE_REFRESH,     on_dial_lne_refresh,     LS_DIAL},
    {LNE_RETRIEVE,    on_dial_lne_retrieve,    LS_CONNECTED},
    {LNE_CALL_IN,     on_dial_lne_call_in,     LS_RINGING},
    {LNE_INVITE_FAIL, on_dial_lne_invite_fail, LS_CONNECTED},
};

// Input is still tried here, with the handler of LS_DIAL; place_call shows NOT REGISTERED if
// phone_invite refuses for that reason. An account that registers while the handset is up turns
// the state into LS_DIAL.
constexpr line_op dial_error_state_op_array[] = {
    {LUE_INPUT,    on_dial_lue_input,          LS_DIALING},
    {LUE_HOOK_OFF, on_dial_error_lue_hook_off, LS_IDLE_ERROR},
    {LNE_CONNECT,  on_dial_error_lne_connect,  LS_DIAL},
};

// There is no row for LNE_CALLER_DROP_TIMEOUT, because that timer is armed only by the handlers
// whose rows lead to LS_REMOTE_RINGING and LS_REMOTE_IN_PROG, and those states have one. The flash
// stays in LS_DIALING as its handler only arms timers: the new dial tone comes by way of
// LUE_HOOK_OFF to LS_IDLE and LUE_HOOK_ON to LS_DIAL. LNE_CALL_END has no row, so with a current
// call line_change_state takes the line to LS_CALL_END.
constexpr line_op dialing_state_op_array[] = {
    {LUE_HOOK_OFF,       on_dialing_lue_hook_off,       LS_IDLE},
    {LNE_TIMEOUT,        on_dialing_lne_timeout,        LS_CALL_END},
    {LNE_REMOTE_BUSY,    on_dialing_lne_remote_busy,    LS_REMOTE_BUSY},
    {LNE_REMOTE_RINGING, on_dialing_lne_remote_ringing, LS_REMOTE_RINGING},
    {LNE_REMOTE_IN_PROG, on_dialing_lne_remote_in_prog, LS_REMOTE_IN_PROG},
    {LNE_REMOTE_ANSWER,  on_dialing_lne_remote_answer,  LS_CONNECTED},
    {LNE_HELD,           on_dialing_lne_held,           LS_HELD_ON_DIALING},
    {LUE_HOOK_FLASH,     on_dialing_lue_hook_flash,     LS_DIALING},
    {LUE_TRANSFER,       on_dialing_lue_transfer,       LS_CONNECTED},
};

// If the account is lost here the line goes to LS_DIAL_ERROR, so putting the handset down then
// ends in LS_IDLE_ERROR and not in LS_IDLE.
constexpr line_op remote_busy_state_op_array[] = {
    {LUE_HOOK_OFF,      on_remote_busy_lue_hook_off,      LS_IDLE},
    {LNE_DISCONNECT,    on_remote_busy_lne_disconnect,    LS_DIAL_ERROR},
    {LNE_LOCAL_TIMEOUT, on_remote_busy_lne_local_timeout, LS_IDLE},
    {LUE_HOOK_FLASH,    on_remote_busy_lue_hook_flash,    LS_REMOTE_BUSY},
    {LUE_TRANSFER,      on_remote_busy_lue_transfer,      LS_CONNECTED},
    {LUE_RETRIEVE,      on_call_end_lue_retrieve,         LS_CONNECTED},
};

// The INVITE's own time-out and the caller-drop limit end the attempt in the same way. An answer
// renews the media only if early media was marked on the call; otherwise it starts it.
constexpr line_op remote_ringing_state_op_array[] = {
    {LUE_HOOK_OFF,            on_remote_ringing_lue_hook_off,       LS_IDLE},
    {LNE_REMOTE_ANSWER,       on_remote_ringing_lne_remote_answer,  LS_CONNECTED},
    {LNE_TIMEOUT,             on_remote_ringing_lne_timeout,        LS_CALL_END},
    {LNE_CALLER_DROP_TIMEOUT, on_remote_ringing_lne_timeout,        LS_CALL_END},
    {LNE_REMOTE_BUSY,         on_remote_ringing_lne_remote_busy,    LS_REMOTE_BUSY},
    {LUE_HOOK_FLASH,          on_remote_ringing_lue_hook_flash,     LS_REMOTE_RINGING},
    {LUE_TRANSFER,            on_remote_ringing_lue_transfer,       LS_CONNECTED},
    {LNE_REMOTE_IN_PROG,      on_remote_ringing_lne_remote_in_prog, LS_REMOTE_IN_PROG},
    {LNE_HELD,                on_remote_ringing_lue_held,           LS_HELD_ON_REMOTE_RINGING},
};

// Input is handled as in a connected call and leaves the state alone. As in LS_REMOTE_RINGING,
// either time-out leads to LS_CALL_END.
constexpr line_op remote_in_prog_state_op_array[] = {
    {LUE_HOOK_OFF,            on_remote_in_prog_lue_hook_off,      LS_IDLE},
    {LNE_REMOTE_ANSWER,       on_remote_in_prog_lne_remote_answer, LS_CONNECTED},
    {LNE_TIMEOUT,             on_remote_in_prog_lne_timeout,       LS_CALL_END},
    {LNE_CALLER_DROP_TIMEOUT, on_remote_in_prog_lne_timeout,       LS_CALL_END},
    {LNE_REMOTE_BUSY,         on_remote_in_prog_lne_remote_busy,   LS_REMOTE_BUSY},
    {LUE_HOOK_FLASH,          on_remote_in_prog_lue_hook_flash,    LS_REMOTE_IN_PROG},
    {LUE_INPUT,               on_connected_lue_input,              LS_REMOTE_IN_PROG},
    {LUE_TRANSFER,            on_remote_in_prog_lue_transfer,      LS_CONNECTED},
};

// Two kinds of refused re-INVITE are kept apart: LNE_REINVITE_FAIL ends the call, while
// LNE_INVITE_FAIL, the 488, goes back to LS_HOLDING. So a retrieve that moved LS_HOLDING to
// LS_CONNECTED and is answered with 488 returns to LS_HOLDING. The dispatch events act on other
// calls and leave the line connected.
constexpr line_op connected_state_op_array[] = {
    {LUE_HOOK_OFF,             on_connected_lue_hook_off,            LS_IDLE},
    {LUE_INPUT,                on_connected_lue_input,               LS_CONNECTED},
    {LNE_CALL_END,             on_connected_lne_call_end,            LS_CALL_END},
    {LNE_RETRIEVE_FAIL,        on_connected_retrieve_fail,           LS_CALL_END},
    {LUE_HOLD,                 on_connected_lue_hold,                LS_HOLDING},
    {LUE_HOOK_FLASH,           on_connected_lue_hook_flash,          LS_DIAL},
    {LUE_RETRIEVE,             on_connected_lue_hook_flash,          LS_DIAL},
    {LUE_TRANSFER,             on_connected_lue_transfer,            LS_CT_DIAL},
    {LNE_HELD,                 on_connected_lne_held,                LS_HELD},
    {LNE_REFRESH,              on_connected_lne_refresh,             LS_CONNECTED},
    {LUE_CONF,                 on_connected_lue_local_conf,          LS_LOCAL_CONF},
    {LNE_LOCAL_TIMEOUT,        on_connected_lne_gen_indication_tone, LS_CONNECTED},
    {LUE_T38,                  on_connected_lue_t38,                 LS_CONNECTED},
    {LNE_REINVITE_FAIL,        on_connected_retrieve_fail,           LS_CALL_END},
    {LNE_INVITE_FAIL,          on_connected_lne_invite_fail,         LS_HOLDING},
    {LUE_DISPATCH_KEEP_HOLD,   on_connected_dispatching_keep_hold,   LS_CONNECTED},
    {LUE_DISPATCH_KEEP_REJECT, on_connected_dispatching_keep_reject, LS_CONNECTED},
    {LUE_DISPATCH_KEEP_WAIT,   on_connected_dispatching_keep_wait,   LS_CONNECTED},
    {LUE_DISPATCH_DROP_ANSWER, on_connected_dispatching_drop_answer, LS_CONNECTED},
    {LUE_DISPATCH_HOLD_ANSWER, on_connected_dispatching_hold_answer, LS_CONNECTED},
};

// The handset is still up here. Besides putting it down, a flash or either retrieve event can
// bring the line back to LS_CONNECTED with another call, and a lost account leads to
// LS_DIAL_ERROR.
constexpr line_op call_end_state_op_array[] = {
    {LUE_HOOK_OFF,      on_call_end_lue_hook_off,      LS_IDLE},
    {LNE_DISCONNECT,    on_call_end_lne_disconnect,    LS_DIAL_ERROR},
    {LNE_LOCAL_TIMEOUT, on_call_end_lne_local_timeout, LS_IDLE},
    {LUE_HOOK_FLASH,    on_call_end_lue_hook_flash,    LS_CONNECTED},
    {LUE_RETRIEVE,      on_call_end_lue_retrieve,      LS_CONNECTED},
    {LNE_RETRIEVE,      on_call_end_lne_retrieve,      LS_CONNECTED},
};

// Only lifting the handset leads to LS_CONNECTED. The ways to end the ringing lead to LS_IDLE,
// while LNE_REFRESH, a change in the pending calls, keeps it going.
constexpr line_op ringing_state_op_array[] = {
    {LUE_HOOK_ON,          on_ringing_lue_hook_on,        LS_CONNECTED},
    {LNE_CALL_END,         on_ringing_lne_call_end,       LS_IDLE},
    {LUE_HOOK_OFF,         on_ringing_lue_hook_off,       LS_IDLE},
    {LUE_DND,              on_ringing_lue_dnd,            LS_IDLE},
    {LNE_LOCAL_TIMEOUT,    on_ringing_noresponse_timeout, LS_IDLE},
    {LNE_NOANSWER_FORWARD, on_ringing_noanswer_forward,   LS_IDLE},
    {LNE_REFRESH,          on_ringing_call_in,            LS_RINGING},
};

// LS_IDLE comes here on LNE_RETRIEVE, with the handset down, so the call is connected only when
// the handset is lifted. LUE_RETRIEVE in LS_IDLE skips this state and connects at once.
constexpr line_op retrieving_state_op_array[] = {
    {LUE_HOOK_ON,       on_retrieving_lue_hook_on,        LS_CONNECTED},
    {LNE_CALL_END,      on_retrieving_lne_call_end,       LS_IDLE},
    {LUE_HOOK_OFF,      on_retrieving_lue_hook_off,       LS_IDLE},
    {LNE_LOCAL_TIMEOUT, on_retrieving_noresponse_timeout, LS_IDLE},
};

// The counterpart of the 488 row in LS_CONNECTED: a hold moves LS_CONNECTED to LS_HOLDING, and if
// the peer answers it with 488 the line returns to LS_CONNECTED. When the peer holds as well, the
// line goes on to LS_HELD.
constexpr line_op holding_state_op_array[] = {
    {LUE_HOLD,        on_holding_lue_hold,        LS_CONNECTED},
    {LNE_HELD,        on_holding_lne_held,        LS_HELD},
    {LUE_HOOK_OFF,    on_holding_lue_hook_off,    LS_IDLE},
    {LUE_HOOK_FLASH,  on_holding_lue_hook_flash,  LS_DIAL},
    {LNE_CALL_END,    on_holding_lne_call_end,    LS_CALL_END},
    {LNE_REFRESH,     on_holding_lne_refresh,     LS_CALL_END},
    {LNE_RETRIEVE,    on_holding_lne_retrieve,    LS_CONNECTED},
    {LUE_INPUT,       on_holding_lue_input,       LS_DIALING},
    {LNE_INVITE_FAIL, on_holding_lne_invite_fail, LS_CONNECTED},
};

// Only the peer's LNE_RETRIEVE leads back to LS_CONNECTED; a flash by the user leaves the line
// held.
constexpr line_op held_state_op_array[] = {
    {LUE_HOOK_OFF,   on_held_lue_hook_off,   LS_IDLE},
    {LNE_RETRIEVE,   on_held_lne_retrieve,   LS_CONNECTED},
    {LNE_CALL_END,   on_held_lne_call_end,   LS_CALL_END},
    {LUE_HOOK_FLASH, on_held_lue_hook_flash, LS_HELD},
    {LNE_REFRESH,    on_held_lne_refresh,    LS_HELD},
};

// The call was acknowledged without media, so LNE_RETRIEVE runs the handler of a first answer,
// which starts the media and sets the start time, and not on_held_lne_retrieve. Until then the
// start time is untouched, and the wait is not counted in the duration.
constexpr line_op held_on_dialing_state_op_array[] = {
    {LUE_HOOK_OFF, on_held_lue_hook_off,         LS_IDLE},
    {LNE_RETRIEVE, on_dialing_lne_remote_answer, LS_CONNECTED},
    {LNE_CALL_END, on_held_lne_call_end,         LS_CALL_END},
};

// Same rows as LS_HELD_ON_DIALING. Neither has one for LNE_TIMEOUT, so that event drops a current
// call by way of line_change_state.
constexpr line_op held_on_remote_ringing_state_op_array[] = {
    {LUE_HOOK_OFF, on_held_lue_hook_off,         LS_IDLE},
    {LNE_RETRIEVE, on_dialing_lne_remote_answer, LS_CONNECTED},
    {LNE_CALL_END, on_held_lne_call_end,         LS_CALL_END},
};

// The input is the transfer target and leads to LS_CT_WAITING, not straight to LS_DIALING. A
// second LUE_TRANSFER returns to LS_CONNECTED.
constexpr line_op ct_dial_state_op_array[] = {
    {LUE_HOOK_OFF, on_ct_dial_lue_hook_off, LS_IDLE},
    {LUE_INPUT,    on_ct_dial_lue_input,    LS_CT_WAITING},
    {LUE_TRANSFER, on_ct_dial_lue_transfer, LS_CONNECTED},
};

// When the wait runs out the line is in LS_DIALING, and the consultation goes on like an ordinary
// outgoing call. Putting the handset down there runs give_up_attempt, which turns an armed
// transfer into a blind one.
constexpr line_op ct_waiting_state_op_array[] = {
    {LUE_HOOK_OFF,      on_ct_waiting_lue_hook_off,      LS_IDLE},
    {LNE_CT_WT_TIMEOUT, on_ct_waiting_lne_ct_wt_timeout, LS_DIALING},
};

// These are the rows of LS_CT_FAILED, which LS_IDLE enters on LNE_LOCAL_RING when a transfer has
// failed. Lifting the handset connects the user to that call again.
constexpr line_op local_ringing_state_op_array[] = {
    {LUE_HOOK_ON,  on_local_ringing_lue_hook_on,  LS_CONNECTED},
    {LNE_CALL_END, on_local_ringing_lne_call_end, LS_IDLE},
};

// The end of a call leaves the line in LS_CONNECTED here, not in LS_CALL_END as it does for a
// single call. LNE_REFRESH and a 488 end the conference in the same way.
constexpr line_op local_conf_state_op_array[] = {
    {LUE_HOOK_OFF,    on_local_conf_lue_hook_off,    LS_IDLE},
    {LNE_CALL_END,    on_local_conf_lne_call_end,    LS_CONNECTED},
    {LNE_REFRESH,     on_local_conf_lne_refresh,     LS_CONNECTED},
    {LNE_INVITE_FAIL, on_local_conf_lne_invite_fail, LS_CONNECTED},
};

// A login leads to LS_IDLE_ERROR first; the line becomes LS_IDLE only with LNE_CONNECT, when an
// account has registered.
constexpr line_op logout_state_op_array[] = {
    {LUE_LOGIN, on_logout_lue_login, LS_IDLE_ERROR},
};

// Lifting the handset is treated as it is without an account and leads to LS_DIAL_ERROR.
constexpr line_op hw_fail_state_op_array[] = {
    {LUE_HOOK_ON, on_idle_error_lue_hook_on, LS_DIAL_ERROR},
    {LUE_HW_OK,   on_hw_fail,                LS_IDLE},
};

// A row array takes effect only through its entry here. For a state without one no row is found,
// and line_change_state can do no more than drop a current call on the four events that end it.
// LS_IDLE_ERROR must be present, as initial_line_state starts lines there unless the registry
// states are in use.
constexpr line_entry default_line_state_entry[] = {
    {LS_IDLE,                   idle_state_op_array},
    {LS_IDLE_ERROR,             idle_error_state_op_array},
    {LS_DIAL,                   dial_state_op_array},
    {LS_DIAL_ERROR,             dial_error_state_op_array},
    {LS_DIALING,                dialing_state_op_array},
    {LS_REMOTE_BUSY,            remote_busy_state_op_array},
    {LS_REMOTE_RINGING,         remote_ringing_state_op_array},
    {LS_REMOTE_IN_PROG,         remote_in_prog_state_op_array},
    {LS_CONNECTED,              connected_state_op_array},
    {LS_CALL_END,               call_end_state_op_array},
    {LS_RINGING,                ringing_state_op_array},
    {LS_RETRIEVING,             retrieving_state_op_array},
    {LS_HOLDING,                holding_state_op_array},
    {LS_HELD,                   held_state_op_array},
    {LS_HELD_ON_DIALING,        held_on_dialing_state_op_array},
    {LS_HELD_ON_REMOTE_RINGING, held_on_remote_ringing_state_op_array},
    {LS_CT_DIAL,                ct_dial_state_op_array},
    {LS_CT_WAITING,             ct_waiting_state_op_array},
    {LS_CT_FAILED,              local_ringing_state_op_array},
    {LS_LOCAL_CONF,             local_conf_state_op_array},
    {LS_LOGOUT,                 logout_state_op_array},
    {LS_HW_FAIL,                hw_fail_state_op_array},
};
// clang-format on

} // namespace

// The extern declaration in line_table.h gives this constant external linkage; without that header
// it would be local to this file. line_send_state is passed along to report the states in the CCP
// dialect.
constexpr line_table default_line_state_handle{default_line_state_entry, line_send_state};

} // namespace zep
