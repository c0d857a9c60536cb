/*
 * Chooses the state table for options.gi_omode and supplies what the modes change. A row pairs an
 * event with a handler and the next state, rows are grouped by state, and each mode's table names
 * default_line_state_handle as its base. The handlers are plain functions, some shared between
 * modes or with the default table. They keep no state of their own: what one event leaves for the
 * next lies in the line, as in i_flash_hold, i_transfer_flag and the pending queue. A handler
 * returns -1 when it has not done what its row's next state stands for.
 */
#include "line_calls.h"
#include "line_handlers.h"
#include "line_table.h"
#include "line_text.h"
#include "line_timers.h"
#include "log.h"
#include "phone_media.h"
#include "phone_ua.h"

#include "board/text.h"
#include "zep/sip_stack/message.h"

// The five variants of the line machine, each for the habits of one kind of server or front end. A mode's
// table holds only the rows in which it differs from the default.

namespace zep {
namespace {

// In the place of a handler: the mode does not have this row of the default table.
constexpr line_handler no_row = nullptr;

// Mode 1 transfers as soon as the target is dialled.

int on_mode1_ct_dial_lue_input(line& ln) {
    // The input is taken as typed, without prepare_number. The hang-up handler of a waiting
    // transfer then runs at once, so the user need not hang up to start it.
    ln.s_dialled_number = ln.s_input;
    return on_ct_waiting_lue_hook_off(ln);
}

// Mode 2 leaves attended transfer and conference to the server.

// An idle line of this mode does not take the LNE_CONNECT of a registration, so a channel controller that has
// started anew learns here that the account is registered.
int on_mode2_idle_lue_hw_ok(line& ln) {
    return klist_search(ln.parent.st_aliases, alias_is_registered) ? on_idle_lne_connect(ln) : -1;
}

int on_mode2_hw_fail_lue_hw_ok(line& ln) {
    // The result is not passed on: the line goes to LS_IDLE whether or not an account is
    // registered.
    on_mode2_idle_lue_hw_ok(ln);
    return 0;
}

int on_mode2_dial_lue_input(line& ln) {
    prepare_number(ln);
    // With no call pending, the handler of the waiting timeout runs at once. With one pending, the
    // transfer is offered first, and the same handler is left to LNE_CT_WT_TIMEOUT, which
    // mode2_dialing_state_op_array lists for LS_DIALING.
    if (ln.st_pending_calls.empty())
        return on_ct_waiting_lne_ct_wt_timeout(ln);
    offer_blind_transfer(ln);
    return 0;
}

int on_mode2_dialing_lue_hook_off(line& ln) {
    // Hanging up with a call pending carries out the blind transfer. If that fails the pending
    // calls are not shown again, but the current call is hung up in either case.
    if (ln.st_pending_calls.empty())
        show_idle_after_call(ln);
    else if (transfer_blind(ln) == 0)
        line_show_pending_call(ln);
    hang_up_current_call(ln);
    return 0;
}

int on_mode2_connected_lue_transfer(line& ln) {
    // This is checked before anything is sent, so a transfer that cannot be made leaves both
    // display and calls as they are.
    if (!can_transfer_attended(ln))
        return -1;
    tell_default(ln, {"idle"});
    transfer_attended(ln);
    return 0;
}

int on_mode2_connected_lue_conf(line& ln) {
    const call* held = call_to_transfer(ln);
    // The bridge name is read from the held call's dialog, so a held call without one cannot be
    // joined.
    if (!held || !held->pst_dialog || !ln.pst_current_call)
        return -1;
    // A held call whose local user is 1001 gives the bridge "conf_1001".
    const std::string bridge = strformat("conf_%s", address_user(held->pst_dialog->local_uri));
    if (phone_refer(*ln.pst_current_call, bridge, replaces_value(*held)) != 0) {
        LOG_TEXT("refer error!");
        return -1;
    }
    ln.i_transfer_flag = TRANSFER_CONFERENCE_REFERRED;
    return 0;
}

int on_mode2_on_held_lne_remote_busy(line& ln) {
    tell(ln, {"ss", strformat("display %s", busy_display(ln.i_last_failure_code)), "bz"});
    // Only number and name are filled in, and the other fields keep their defaults. Without a
    // number no record is sent.
    const call_record attempt{.number = line_get_user_name(ln), .name = line_get_display_name(ln)};
    if (!attempt.number.empty())
        tell(ln, {build_cdr_1(ln, attempt)});
    arm_call_end_timer(ln);
    return 0;
}

// These two events need no action of their own; their rows just bring the line back to
// LS_CONNECTED.
constexpr line_handler on_mode2_conf_waiting_lne_success = on_event_noted;
constexpr line_handler on_mode2_conf_waiting_lne_fail = on_event_noted;

// In mode 3 the transfer key joins the current call with the pending one, if there is one.

int on_mode3_connected_lue_transfer(line& ln) {
    if (!ln.st_pending_calls.empty())
        return on_mode2_connected_lue_transfer(ln);
    // The call goes on, so -1 is returned instead of following the LUE_TRANSFER row to LS_IDLE.
    // The ordinary transfer is left to the LUE_TRANSFER_EX row, which leads to LS_CT_DIAL.
    arm(ln, line_transfer_ex_timer);
    return -1;
}

constexpr line_handler on_mode3_connected_lue_transfer_ex = on_connected_lue_transfer;

// Mode 4 hands the hook flash to the server, which then ends the call and offers the next.

int on_mode4_connected_lue_hook_flash(line& ln) {
    // The flag is set before the flash is sent. mode4_on_connected_lne_held reads it to tell a
    // hold that follows the user's own flash from another one.
    ln.i_flash_hold = true;
    return phone_flashhook(ln);
}

int mode4_on_connected_lne_retrieve(line& ln) {
    // The transfer is tried only when it is armed. If it is not armed or cannot be made, the
    // current call is hung up. The result is 0 either way, so the line goes on to LS_IDLE_IN_HELD.
    if (ln.i_transfer_flag != TRANSFER_ARMED || on_mode2_connected_lue_transfer(ln) != 0)
        hang_up_current_call(ln);
    return 0;
}

int mode4_on_idle_in_held_lne_call_in(line& ln) {
    ln.i_flash_hold = false;
    // The call is the one the server offers after the flash, so it is taken without ringing and
    // the row leads straight to LS_CONNECTED.
    return ln.pst_current_call ? take_call(ln, *ln.pst_current_call) : -1;
}

int on_mode4_refer_lue_input(line& ln) {
    prepare_number(ln);
    // The empty third argument is the place of the Replaces value, so no second call is involved.
    // The line stays in LS_REFER until another event reports the outcome.
    if (ln.pst_current_call)
        phone_refer(*ln.pst_current_call, ln.s_dialled_number, {}, phone_of(ln).s_proxy);
    tell_default(ln, {"ss", "display REFERING"});
    return 0;
}

// Mode 5 drives a second call, and in the CCP dialect adds texts of its own to the STATE messages.

int mode5_on_dial_lue_input(line& ln) {
    prepare_number(ln);
    if (place_call(ln) != 0)
        return -1;
    // A call still pending means that this number was dialled during a hold, so the text offers
    // the transfer instead of showing the number.
    if (ln.st_pending_calls.empty()) {
        tell_default(ln, {"ss", strformat("display CONNECTING %s", ln.s_dialled_number)});
        tell_ccp(ln, {"CONNECTING\nreason: call\n"});
    } else {
        tell(ln, {"ss", "display PRESS 'Esc' FOR UNATTENDED TRANSFER"});
    }
    return 0;
}

// The peer has refused to be held, so its call goes on.
int mode5_on_dial_lne_invite_fail(line& ln) {
    call* c = call_to_transfer(ln);
    if (!c) {
        LOG_TEXT("Cann't find pending call");
        return -1;
    }
    // The current call has to be set aside before the pointer is overwritten, or the line would
    // lose track of it.
    set_current_call_aside(ln);
    ln.pst_current_call = klist_remove(ln.st_pending_calls, *c);
    c->i_mode = CALL_MODE_NORMAL;
    phone_enable_media(*c);
    if (speaks(UI_DIALECT_DEFAULT))
        describe_call(ln, "");
    report_used_alias_state(ln, "USED");
    return 0;
}

int mode5_on_ct_waiting_lue_hook_off(line& ln) {
    // With a call held, both calls end here, the held one first, and this handler sends no call
    // record. Only a lone call gets the record below.
    if (call* held = klist_first(ln.st_pending_calls)) {
        hang_up(*held);
        hang_up_current_call(ln);
        show_idle(ln);
        return 0;
    }
    // The record is built while the call is still there, but sent after the idle texts.
    const std::string record = build_cdr_1(ln, close_record(ln, ln.pst_current_call));
    hang_up_current_call(ln);
    tell(ln, {"ss", "idle"});
    line_show_pending_call(ln);
    tell(ln, {record});
    return 0;
}

int mode5_on_ct_dial_lue_input(line& ln) {
    prepare_number(ln);
    // The work of the waiting timeout is done at once, so mode5_ct_waiting_state_op_array has no
    // use for LNE_CT_WT_TIMEOUT.
    on_ct_waiting_lne_ct_wt_timeout(ln);
    tell_default(ln, {"ss", "display HANGUP FOR BLNDXFR"});
    tell_ccp(ln, {"TRANSFERING\nmessage: HANGUP FOR BLIND TRANSFER\n"});
    return 0;
}

// Unlike on_holding_lne_retrieve, this does not touch the media.
int mode5_on_holding_lne_retrieve(line& ln) {
    show_retrieved_by_peer(ln);
    return 0;
}

void mode5_show_call_end(line& ln, call* c) {
    // Only the CCP dialect has a text of its own here. The call must still exist, which
    // end_holding ensures by destroying it afterwards.
    if (!speaks(UI_DIALECT_CCP))
        return show_call_end(ln, c);
    const call_record record = close_record(ln, c);
    tell(ln, {"CALLEND\n", strformat("CDR\ndirection: %s\nnumber: %s\nname: %s\nstart: %u\nduration: %u\n",
                                     record.incoming ? "IN" : "OUT", record.number, record.name, record.start,
                                     record.duration)});
}

int mode5_on_holding_lne_refresh(line& ln) {
    return end_holding(ln, mode5_show_call_end);
}

int mode5_hold_current_call(line& ln) {
    // The 1 stands for the current call, which is about to be held. With a limit of 2 and one call
    // pending, 1 + 1 = 2 refuses the hold; with none pending, 0 + 1 = 1 allows it.
    if (ln.st_pending_calls.count() + 1 != options.gi_max_pending_call)
        return hold_current_call(ln, pending_end::back);
    LOG_TEXT("disable retrieve");
    return -1;
}

int mode5_on_connected_lue_hook_flash(line& ln) {
    if (mode5_hold_current_call(ln) != 0)
        return -1;
    tell_default(ln, {"LED:ON", "dial", "dl"});
    tell_ccp(ln, {"DIAL\nreason: hold\n"});
    // Marks the hold as made by a flash. end_holding clears the mark when the held call ends.
    ln.i_flash_hold = true;
    return 0;
}

int mode5_on_connected_lue_hold(line& ln) {
    if (mode5_hold_current_call(ln) != 0)
        return -1;
    tell_default(ln, {"LED:ON", "display HOLDING", "ss"});
    tell_ccp(ln, {"IDLE\nreason: hold\n"});
    return 0;
}

// The peer's refusal can arrive in LS_HOLDING after a hold or in LS_DIAL after a flash, and both
// restore the call in the same way.
constexpr line_handler mode5_on_holding_lne_invite_fail = mode5_on_dial_lne_invite_fail;
constexpr line_handler mode5_on_dialing_lue_blind_transfer = mode5_on_ct_waiting_lue_hook_off;
constexpr line_handler mode5_on_remote_ringing_lue_blind_transfer = mode5_on_ct_waiting_lue_hook_off;
constexpr line_handler mode5_on_remote_in_prog_lue_blind_transfer = mode5_on_ct_waiting_lue_hook_off;
constexpr line_handler mode5_on_connected_lne_remote_busy = on_dialing_lne_remote_busy;
constexpr line_handler mode5_on_holding_lne_remote_busy = on_dialing_lne_remote_busy;

// clang-format off
// What modes 2 to 5 all leave out of a connected call.
constexpr line_op plain_connected_state_op_array[] = {
    {LNE_RETRIEVE_FAIL,        no_row},
    {LNE_REINVITE_FAIL,        no_row},
    {LUE_T38,                  no_row},
    {LUE_DISPATCH_KEEP_HOLD,   no_row},
    {LUE_DISPATCH_KEEP_REJECT, no_row},
    {LUE_DISPATCH_KEEP_WAIT,   no_row},
    {LUE_DISPATCH_DROP_ANSWER, no_row},
    {LUE_DISPATCH_HOLD_ANSWER, no_row},
};

constexpr line_op mode1_ct_dial_state_op_array[] = {
    {LUE_INPUT, on_mode1_ct_dial_lue_input, LS_IDLE},
};

constexpr line_entry mode1_line_state_entry[] = {
    {LS_CT_DIAL, mode1_ct_dial_state_op_array},
};

// A call can already come in while the registration is under way, and a pick-up leaves the line in
// this state.
constexpr line_op start_in_progress_state_op_array[] = {
    {LUE_HOOK_ON,       on_idle_error_lue_hook_on, LS_START_IN_PROGRESS},
    {LNE_CONNECT,       on_idle_error_lne_connect, LS_IDLE},
    {LNE_CALL_IN,       on_idle_lne_call_in,       LS_RINGING},
    {LNE_DISCONNECT,    on_idle_lne_disconnect,    LS_IDLE_ERROR},
    {LNE_AUTH,          on_idle_error_lne_auth,    LS_REGISTRY_FAIL},
    {LNE_REAUTH,        on_idle_error_lne_reauth,  LS_REGISTRY_FAIL},
    {LNE_ERRID,         on_idle_error_lne_errid,   LS_REGISTRY_FAIL},
    {LNE_REGISTRY_FAIL, on_registry_fail,          LS_REGISTRY_FAIL},
    {LUE_HW_FAIL,       on_hw_fail,                LS_HW_FAIL},
};

// Of these rows only LNE_CONNECT leads back to LS_IDLE. Further registration errors are reported
// and keep the state.
constexpr line_op registry_failed_state_op_array[] = {
    {LNE_AUTH,       on_idle_error_lne_auth,    LS_REGISTRY_FAIL},
    {LNE_REAUTH,     on_idle_error_lne_reauth,  LS_REGISTRY_FAIL},
    {LNE_ERRID,      on_idle_error_lne_errid,   LS_REGISTRY_FAIL},
    {LNE_CONNECT,    on_idle_error_lne_connect, LS_IDLE},
    {LUE_HOOK_ON,    on_idle_error_lue_hook_on, LS_REGISTRY_FAIL},
    {LNE_DISCONNECT, on_idle_lne_disconnect,    LS_IDLE_ERROR},
    {LUE_HW_FAIL,    on_hw_fail,                LS_HW_FAIL},
};

constexpr line_op mode2_idle_state_op_array[] = {
    {LNE_CONNECT,  no_row},
    {LUE_RETRIEVE, no_row},
    {LUE_HW_OK,    on_mode2_idle_lue_hw_ok, LS_IDLE},
};

constexpr line_op mode2_hw_fail_state_op_array[] = {
    {LUE_HW_OK, on_mode2_hw_fail_lue_hw_ok, LS_IDLE},
};

// Without LNE_CALL_IN a new call does not break in on a user who is dialling.
constexpr line_op mode2_dial_state_op_array[] = {
    {LUE_INPUT,   on_mode2_dial_lue_input, LS_DIALING},
    {LNE_CALL_IN, no_row},
};

constexpr line_op mode2_dialing_state_op_array[] = {
    {LUE_HOOK_OFF,      on_mode2_dialing_lue_hook_off,   LS_IDLE},
    {LNE_CT_WT_TIMEOUT, on_ct_waiting_lne_ct_wt_timeout, LS_DIALING},
    {LNE_HELD,          no_row},
};

constexpr line_op mode2_connected_state_op_array[] = {
    {LUE_TRANSFER,      on_mode2_connected_lue_transfer, LS_IDLE},
    {LUE_CONF,          on_mode2_connected_lue_conf,     LS_CONNECTED},
    {LNE_LOCAL_TIMEOUT, no_row},
};

constexpr line_op mode2_held_state_op_array[] = {
    {LNE_REMOTE_BUSY, on_mode2_on_held_lne_remote_busy, LS_REMOTE_BUSY},
};

constexpr line_op mode2_conf_waiting_state_op_array[] = {
    {LNE_CONF_SUCCESS, on_mode2_conf_waiting_lne_success, LS_CONNECTED},
    {LNE_CONF_FAIL,    on_mode2_conf_waiting_lne_fail,    LS_CONNECTED},
};

// LS_CONNECTED is listed twice, for the mode's own rows and for the shared removals. The two
// arrays have no event in common, and an event put in both would make the result depend on the
// order of the search.
constexpr line_entry mode2_line_state_entry[] = {
    {LS_START_IN_PROGRESS, start_in_progress_state_op_array},
    {LS_REGISTRY_FAIL,     registry_failed_state_op_array},
    {LS_IDLE,              mode2_idle_state_op_array},
    {LS_DIAL,              mode2_dial_state_op_array},
    {LS_DIALING,           mode2_dialing_state_op_array},
    {LS_CONNECTED,         mode2_connected_state_op_array},
    {LS_CONNECTED,         plain_connected_state_op_array},
    {LS_HELD,              mode2_held_state_op_array},
    {LS_HW_FAIL,           mode2_hw_fail_state_op_array},
    {LS_CONF_WAITING,      mode2_conf_waiting_state_op_array},
};

constexpr line_op mode3_connected_state_op_array[] = {
    {LUE_TRANSFER,      on_mode3_connected_lue_transfer,    LS_IDLE},
    {LUE_TRANSFER_EX,   on_mode3_connected_lue_transfer_ex, LS_CT_DIAL},
    {LNE_LOCAL_TIMEOUT, no_row},
};

constexpr line_entry mode3_line_state_entry[] = {
    {LS_CONNECTED, mode3_connected_state_op_array},
    {LS_CONNECTED, plain_connected_state_op_array},
};

constexpr line_op mode4_idle_in_held_state_op_array[] = {
    {LUE_HOOK_ON,    on_idle_lue_hook_on,               LS_DIAL},
    {LNE_DISCONNECT, on_idle_lne_disconnect,            LS_IDLE_ERROR},
    {LNE_CALL_IN,    mode4_on_idle_in_held_lne_call_in, LS_CONNECTED},
    {LNE_LOCAL_RING, on_idle_lne_local_ring,            LS_CT_FAILED},
    {LNE_CONNECT,    on_idle_lne_connect,               LS_IDLE},
    {LUE_LOGOUT,     on_idle_lue_logout,                LS_LOGOUT},
    {LNE_RETRIEVE,   on_idle_lne_retrieve,              LS_RETRIEVING},
};

// LUE_TRANSFER has no row here, since an armed transfer is carried out by the LNE_RETRIEVE
// handler.
constexpr line_op mode4_connected_state_op_array[] = {
    {LUE_HOOK_FLASH,    on_mode4_connected_lue_hook_flash, LS_CONNECTED},
    {LNE_RETRIEVE,      mode4_on_connected_lne_retrieve,   LS_IDLE_IN_HELD},
    {LUE_RETRIEVE,      no_row},
    {LUE_TRANSFER,      no_row},
    {LUE_CONF,          no_row},
    {LNE_LOCAL_TIMEOUT, no_row},
};

constexpr line_op mode4_refer_state_op_array[] = {
    {LUE_HOOK_OFF,    on_dial_lue_hook_off,       LS_IDLE},
    {LUE_INPUT,       on_mode4_refer_lue_input,   LS_REFER},
    {LNE_DISCONNECT,  on_dial_lne_disconnect,     LS_DIAL_ERROR},
    {LNE_REMOTE_BUSY, on_dialing_lne_remote_busy, LS_REMOTE_BUSY},
    {LNE_CALL_END,    on_connected_lne_call_end,  LS_CALL_END},
};

constexpr line_entry mode4_line_state_entry[] = {
    {LS_IDLE_IN_HELD, mode4_idle_in_held_state_op_array},
    {LS_CONNECTED,    mode4_connected_state_op_array},
    {LS_CONNECTED,    plain_connected_state_op_array},
    {LS_REFER,        mode4_refer_state_op_array},
};

// LNE_INVITE_FAIL is needed in LS_DIAL because a flash moves the line here before the peer has
// accepted or refused the hold.
constexpr line_op mode5_dial_state_op_array[] = {
    {LUE_INPUT,       mode5_on_dial_lue_input,       LS_DIALING},
    {LNE_INVITE_FAIL, mode5_on_dial_lne_invite_fail, LS_CONNECTED},
    {LUE_RETRIEVE,    no_row},
    {LNE_CALL_IN,     no_row},
};

constexpr line_op mode5_dialing_state_op_array[] = {
    {LUE_BLIND_TRANSFER, mode5_on_dialing_lue_blind_transfer, LS_IDLE},
    {LNE_HELD,           no_row},
};

constexpr line_op mode5_remote_ringing_state_op_array[] = {
    {LUE_BLIND_TRANSFER,      mode5_on_remote_ringing_lue_blind_transfer, LS_IDLE},
    {LNE_CALLER_DROP_TIMEOUT, no_row},
    {LNE_REMOTE_IN_PROG,      no_row},
    {LNE_HELD,                no_row},
};

constexpr line_op mode5_remote_in_prog_state_op_array[] = {
    {LUE_BLIND_TRANSFER,      mode5_on_remote_in_prog_lue_blind_transfer, LS_IDLE},
    {LNE_CALLER_DROP_TIMEOUT, no_row},
    {LUE_INPUT,               no_row},
};

constexpr line_op mode5_connected_state_op_array[] = {
    {LUE_HOLD,        mode5_on_connected_lue_hold,        LS_HOLDING},
    {LUE_HOOK_FLASH,  mode5_on_connected_lue_hook_flash,  LS_DIAL},
    {LNE_REMOTE_BUSY, mode5_on_connected_lne_remote_busy, LS_REMOTE_BUSY},
    {LUE_RETRIEVE,    no_row},
};

// Without LUE_INPUT, digits typed while holding do not start a call, whatever gi_dial_on_hold
// says.
constexpr line_op mode5_holding_state_op_array[] = {
    {LNE_RETRIEVE,    mode5_on_holding_lne_retrieve,    LS_CONNECTED},
    {LNE_REFRESH,     mode5_on_holding_lne_refresh,     LS_CALL_END},
    {LNE_INVITE_FAIL, mode5_on_holding_lne_invite_fail, LS_CONNECTED},
    {LNE_REMOTE_BUSY, mode5_on_holding_lne_remote_busy, LS_REMOTE_BUSY},
    {LUE_INPUT,       no_row},
};

constexpr line_op mode5_ct_dial_state_op_array[] = {
    {LUE_INPUT, mode5_on_ct_dial_lue_input, LS_CT_WAITING},
};

// Hang-up, blind transfer and hold all do the same here. Ringing at the far end keeps the state,
// so the three stay available until the call is answered or fails.
constexpr line_op mode5_ct_waiting_state_op_array[] = {
    {LUE_HOOK_OFF,       mode5_on_ct_waiting_lue_hook_off,    LS_IDLE},
    {LUE_BLIND_TRANSFER, mode5_on_ct_waiting_lue_hook_off,    LS_IDLE},
    {LUE_HOLD,           mode5_on_ct_waiting_lue_hook_off,    LS_IDLE},
    {LNE_REMOTE_RINGING, on_dialing_lne_remote_ringing,       LS_CT_WAITING},
    {LNE_REMOTE_ANSWER,  on_remote_ringing_lne_remote_answer, LS_CONNECTED},
    {LNE_REMOTE_BUSY,    on_remote_ringing_lne_remote_busy,   LS_REMOTE_BUSY},
    {LNE_CT_WT_TIMEOUT,  no_row},
};

constexpr line_entry mode5_line_state_entry[] = {
    {LS_DIAL,           mode5_dial_state_op_array},
    {LS_DIALING,        mode5_dialing_state_op_array},
    {LS_REMOTE_RINGING, mode5_remote_ringing_state_op_array},
    {LS_REMOTE_IN_PROG, mode5_remote_in_prog_state_op_array},
    {LS_CONNECTED,      mode5_connected_state_op_array},
    {LS_CONNECTED,      plain_connected_state_op_array},
    {LS_HOLDING,        mode5_holding_state_op_array},
    {LS_CT_DIAL,        mode5_ct_dial_state_op_array},
    {LS_CT_WAITING,     mode5_ct_waiting_state_op_array},
};
// clang-format on

constexpr line_table mode1_line_state_handle{mode1_line_state_entry, line_send_state,
                                             &default_line_state_handle};
constexpr line_table mode2_line_state_handle{mode2_line_state_entry, line_send_state,
                                             &default_line_state_handle};
constexpr line_table mode3_line_state_handle{mode3_line_state_entry, line_send_state,
                                             &default_line_state_handle};
constexpr line_table mode4_line_state_handle{mode4_line_state_entry, line_send_state,
                                             &default_line_state_handle};
constexpr line_table mode5_line_state_handle{mode5_line_state_entry, line_send_state,
                                             &default_line_state_handle};

// The position is the mode number: 0 takes the default table and 5 the last one. A table inserted
// in between would shift the modes after it.
constexpr const line_table* table_of_mode[] = {
    &default_line_state_handle, &mode1_line_state_handle, &mode2_line_state_handle,
    &mode3_line_state_handle,   &mode4_line_state_handle, &mode5_line_state_handle,
};

} // namespace

const line_table& line_state_handle() {
    // std::ssize is signed, so a negative mode compares correctly. Values outside 0 to 5, such as
    // -1 or 6, fall back to the default table.
    const bool known = options.gi_omode >= 0 && options.gi_omode < std::ssize(table_of_mode);
    return *table_of_mode[known ? options.gi_omode : 0];
}

int mode4_on_connected_lne_held(line& ln) {
    // std::exchange reads the flag and clears it, so one flash accounts for one hold. A further
    // LNE_HELD without a new flash arms mode4_lne_held_timer.
    arm(ln, std::exchange(ln.i_flash_hold, false) ? mode4_lne_retrieve_timer : mode4_lne_held_timer);
    return 0;
}

} // namespace zep
