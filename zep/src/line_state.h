#pragma once

// The state machine of a line. docs/architecture.md draws it; line_table.cpp and line_modes.cpp hold its
// rows.

namespace zep {

struct line;

enum line_state {
    LS_IDLE,
    LS_IDLE_IN_HELD, // mode 4: the next incoming call is answered at once
    LS_IDLE_ERROR,   // no account is registered
    LS_DIAL,
    LS_DIAL_ERROR,
    LS_DIALING, // INVITE sent
    LS_REMOTE_BUSY,
    LS_REMOTE_RINGING,
    LS_REMOTE_IN_PROG, // early media
    LS_CONNECTED,
    LS_CALL_END, // waiting for the channel to hang up
    LS_RINGING,
    LS_HOLDING, // we hold the call
    LS_HELD,    // the peer holds it
    LS_CT_DIAL, // waiting for the target of a transfer
    LS_CT_WAITING,
    LS_CONF_WAITING,
    LS_CT_FAILED, // ringing with the call whose transfer failed
    LS_LOCAL_CONF,
    LS_LOGOUT,
    LS_REFER,
    LS_RETRIEVING, // a held call has come back to an idle channel
    LS_START_IN_PROGRESS,
    LS_REGISTRY_FAIL,
    LS_HELD_ON_DIALING, // our INVITE was answered with a hold
    LS_HELD_ON_REMOTE_RINGING,
    LS_HW_FAIL,
};

enum line_event {
    // From the user's side. HOOK_ON lifts the handset ("hd") and HOOK_OFF puts it down ("hu").
    LUE_HOOK_ON,
    LUE_HOOK_OFF,
    LUE_HOOK_FLASH,
    LUE_HOLD,
    LUE_TRANSFER,
    LUE_TRANSFER_EX,
    LUE_BLIND_TRANSFER,
    LUE_INPUT, // the text is in s_input
    LUE_CONF,
    LUE_LOGIN = 10,
    LUE_LOGOUT,
    LUE_T38,
    LUE_DISPATCH_KEEP_HOLD,
    LUE_DISPATCH_KEEP_REJECT,
    LUE_DISPATCH_KEEP_WAIT,
    LUE_DISPATCH_DROP_ANSWER,
    LUE_DISPATCH_HOLD_ANSWER,
    LUE_RETRIEVE,
    LUE_DND,
    LUE_HW_FAIL,
    LUE_HW_OK,

    // From the network's side.
    LNE_TIMEOUT, // our INVITE got no final answer
    LNE_REFRESH, // the pending calls have changed
    LNE_CONNECT, // an account has registered
    LNE_DISCONNECT,
    LNE_CALL_IN,
    LNE_CALL_END,
    LNE_REMOTE_BUSY,
    LNE_REMOTE_RINGING = 31,
    LNE_REMOTE_IN_PROG,
    LNE_REMOTE_ANSWER,
    LNE_HELD = 36,
    LNE_HELD_TIMER,
    LNE_RETRIEVE,
    LNE_RETRIEVE_FAIL, // we refused the peer's re-INVITE
    LNE_REINVITE_FAIL, // the peer refused ours
    LNE_CT_WT_TIMEOUT,
    LNE_LOCAL_RING, // a transfer has failed
    LNE_LOCAL_TIMEOUT,
    LNE_CONF_SUCCESS,
    LNE_CONF_FAIL,
    LNE_AUTH,
    LNE_REAUTH,
    LNE_ERRID,
    LNE_INVITE_FAIL, // 488 to our re-INVITE
    LNE_CALLER_DROP_TIMEOUT,
    LNE_REGISTRY_FAIL,
    LNE_NOANSWER_FORWARD,
};

// Both depend on the mode and the dialect.
line_state initial_line_state();
line_event registration_lost_event();

// Runs one event through the table of the configured mode: 0 when it was accepted, else -1. A handler never
// posts to its own line; it arms a timer of 0 ms.
int line_change_state(line& ln, line_event event);

// Ends the current call, in whatever state, and takes the line to LS_CALL_END.
void line_drop_current_call(line& ln);

} // namespace zep
