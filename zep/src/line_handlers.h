/*
 * Declares the functions that the state table runs for a line's events, grouped by the source file
 * that defines them. A handler gets only the line, so whatever belongs to the event, such as
 * dialled input or a selected call, has to be stored in the line's fields beforehand. Its result
 * decides about the transition, but a refusal does not undo what it has done by then. Some
 * functions are no handlers but steps that several of the source files share.
 */
#pragma once

#include "line.h"

// The handlers of the default table, named on_<state>_<event>. Each returns 0 to accept its row's transition.
// Where several rows do the same, one function has the others' names too.

namespace zep {

using line_handler = int (*)(line&);

// line_idle.cpp: a line without a call, registration, and the dial tone

int on_event_noted(line& ln);
int on_idle_lue_hook_on(line& ln);
int on_idle_lne_disconnect(line& ln);
int on_idle_lne_refresh(line& ln);
int on_idle_lue_logout(line& ln);
int on_idle_error_lue_hook_on(line& ln);
int on_idle_error_lne_connect(line& ln);
int on_idle_error_lne_auth(line& ln);
int on_idle_error_lne_reauth(line& ln);
int on_idle_error_lne_errid(line& ln);
int on_logout_lue_login(line& ln);
int on_dial_lue_hook_off(line& ln);
int on_dial_lne_disconnect(line& ln);
int on_dial_error_lne_connect(line& ln);
int on_call_end_lue_hook_off(line& ln);
int on_call_end_lne_local_timeout(line& ln);

// These names are constant pointers to the same function, so a change to it changes the behaviour
// under all of them. To make one state differ, replace its alias by a function of its own. An
// alias must come after the declaration of its target.
constexpr line_handler on_registry_fail = on_event_noted;
constexpr line_handler on_hw_fail = on_event_noted;
constexpr line_handler on_idle_lne_connect = on_idle_error_lne_connect;
constexpr line_handler on_dial_lne_refresh = on_idle_lne_refresh;
constexpr line_handler on_dial_error_lue_hook_off = on_dial_lue_hook_off;
constexpr line_handler on_call_end_lne_disconnect = on_event_noted;
// A busy peer is treated like an ended call for hanging up and for the timeout, so
// on_call_end_lue_hook_off and on_call_end_lne_local_timeout have to suit both states.
constexpr line_handler on_remote_busy_lue_hook_off = on_call_end_lue_hook_off;
constexpr line_handler on_remote_busy_lne_local_timeout = on_call_end_lne_local_timeout;
constexpr line_handler on_remote_busy_lne_disconnect = on_event_noted;

// line_outgoing.cpp: from the number to the answer

int on_dial_lue_input(line& ln);
int on_dialing_lue_hook_off(line& ln);
int on_dialing_lue_hook_flash(line& ln);
int on_dialing_lne_timeout(line& ln);
int on_dialing_lne_remote_busy(line& ln);
int on_dialing_lne_remote_ringing(line& ln);
int on_dialing_lne_remote_in_prog(line& ln);
int on_dialing_lne_remote_answer(line& ln);
int on_dialing_lne_held(line& ln);
int on_remote_ringing_lue_hook_off(line& ln);
int on_remote_ringing_lne_remote_busy(line& ln);
int on_remote_ringing_lne_remote_answer(line& ln);
int on_remote_in_prog_lne_timeout(line& ln);
int on_remote_in_prog_lne_remote_busy(line& ln);
int on_remote_in_prog_lne_remote_answer(line& ln);

// The same function handles the flash while dialing, ringing, in progress, busy and, further down,
// held. It can therefore meet a call that is still being set up as well as an answered one.
constexpr line_handler on_remote_ringing_lue_hook_flash = on_dialing_lue_hook_flash;
constexpr line_handler on_remote_ringing_lne_timeout = on_dialing_lne_timeout;
constexpr line_handler on_remote_ringing_lne_remote_in_prog = on_dialing_lne_remote_in_prog;
constexpr line_handler on_remote_ringing_lue_held = on_dialing_lne_held;
constexpr line_handler on_remote_in_prog_lue_hook_off = on_remote_ringing_lue_hook_off;
constexpr line_handler on_remote_in_prog_lue_hook_flash = on_dialing_lue_hook_flash;
constexpr line_handler on_remote_busy_lue_hook_flash = on_dialing_lue_hook_flash;

// Steps that the modes and the transfer share with them.
void prepare_number(line& ln);
int place_call(line& ln);
void show_connecting(line& ln);
const char* busy_display(int status);

// line_incoming.cpp: the channel is rung

int on_idle_lne_call_in(line& ln);
int on_dial_lne_call_in(line& ln);
int on_ringing_lue_hook_on(line& ln);
int on_ringing_lue_hook_off(line& ln);
int on_ringing_lue_dnd(line& ln);
int on_ringing_lne_call_end(line& ln);
int on_ringing_noresponse_timeout(line& ln);
int on_ringing_noanswer_forward(line& ln);
int on_ringing_call_in(line& ln);
int on_idle_lne_retrieve(line& ln);
int on_retrieving_lue_hook_on(line& ln);
int on_retrieving_noresponse_timeout(line& ln);

// Shared with the ringing state, so changes to these functions have to suit both states.
constexpr line_handler on_retrieving_lne_call_end = on_ringing_lne_call_end;
constexpr line_handler on_retrieving_lue_hook_off = on_ringing_lue_hook_off;

// line_connected.cpp: the call is up, held by the peer, or ends

int on_connected_lue_hook_off(line& ln);
int on_connected_lue_input(line& ln);
int on_connected_lue_t38(line& ln);
// Sends nothing to the peer, whose end of the call has led here. on_connected_retrieve_fail, in
// contrast, hangs up, because there the peer may still be in the call.
int on_connected_lne_call_end(line& ln);
int on_connected_retrieve_fail(line& ln);
int on_connected_lne_held(line& ln);
int on_connected_lne_refresh(line& ln);
int on_connected_lne_gen_indication_tone(line& ln);
// Lets a transfer session end the call if it has one for it, and hangs up itself otherwise.
int on_held_lue_hook_off(line& ln);
// Enables the media and shows the pending call, but arms no tone timer, unlike
// on_dial_lne_retrieve.
int on_held_lne_retrieve(line& ln);
int on_held_lne_call_end(line& ln);
int on_dial_lne_retrieve(line& ln);
// For a call that ends for another reason than the peer's wish: an answered one is hung up, any
// other released in silence.
int on_call_lost(line& ln);

constexpr line_handler on_held_lue_hook_flash = on_dialing_lue_hook_flash;
// A held line refreshes as an idle one does, not as a connected one, which would show the call as
// active.
constexpr line_handler on_held_lne_refresh = on_idle_lne_refresh;
constexpr line_handler on_call_end_lne_retrieve = on_dial_lne_retrieve;

// The peer has taken a call off hold.
void reconnect_with_tone(line& ln);

// line_hold.cpp: hold, retrieve and the hook flash

int on_dial_lue_hold(line& ln);
int on_idle_lue_retrieve(line& ln);
int on_call_end_lue_hook_flash(line& ln);
int on_connected_lue_hold(line& ln);
int on_connected_lue_hook_flash(line& ln);
int on_holding_lue_hold(line& ln);
int on_holding_lue_hook_flash(line& ln);
int on_holding_lne_invite_fail(line& ln);
int on_connected_lne_invite_fail(line& ln);
int on_holding_lue_input(line& ln);
int on_holding_lne_retrieve(line& ln);
int on_holding_lne_refresh(line& ln);

// Hold and flash in the dial state and retrieve after a call's end are one operation, so
// on_dial_lue_hold cannot tell from its name which of them was asked for.
constexpr line_handler on_dial_lue_hook_flash = on_dial_lue_hold;
constexpr line_handler on_call_end_lue_retrieve = on_dial_lue_hold;
constexpr line_handler on_holding_lue_hook_off = on_dial_lue_hook_off;
// Holding normally leaves no current call. The shared function then has nothing to release, and
// only reports the end and arms its timer.
constexpr line_handler on_holding_lne_call_end = on_connected_lne_call_end;
// With no current call there is no media to disable, and only the channel is told.
constexpr line_handler on_holding_lne_held = on_connected_lne_held;
constexpr line_handler on_dial_lne_invite_fail = on_holding_lne_invite_fail;

// Steps that the modes and the transfer share with them.
int retrieve_call(line& ln, call* c);
void show_retrieved_by_peer(line& ln);
int end_holding(line& ln, void (*show_end)(line&, call*));

// line_conference.cpp: the local conference

int on_connected_lue_local_conf(line& ln);
// Ends both calls of the conference, each with its own report to the channel.
int on_local_conf_lue_hook_off(line& ln);
// Concerns the end of the current call. The end of the pending party arrives as a refresh instead,
// since line_call_ended_by_peer raises LNE_CALL_END just for the current call.
int on_local_conf_lne_call_end(line& ln);
int on_local_conf_lne_refresh(line& ln);
// Gives -1 unless the refusal came from the conference's pending party, so another call's failed
// re-INVITE does not break it up.
int on_local_conf_lne_invite_fail(line& ln);

// line_dispatch.cpp: the channel's decisions on a waiting call

int on_connected_dispatching_keep_hold(line& ln);
// Like the other decisions, it concerns the first pending call: -1 when there is none, and 0
// without any effect when that call has already been answered.
int on_connected_dispatching_keep_reject(line& ln);
// Changes neither call and only shows the current one again.
int on_connected_dispatching_keep_wait(line& ln);
int on_connected_dispatching_drop_answer(line& ln);
// If the current call cannot be held, the result is -1 and the other call goes on waiting.
int on_connected_dispatching_hold_answer(line& ln);

// line_transfer.cpp: the line as transferor

int on_connected_lue_transfer(line& ln);
int on_dial_lue_transfer(line& ln);
int on_ct_dial_lue_input(line& ln);
int on_ct_dial_lue_transfer(line& ln);
int on_ct_waiting_lue_hook_off(line& ln);
int on_ct_waiting_lne_ct_wt_timeout(line& ln);
int on_dialing_lue_transfer(line& ln);
int on_idle_lne_local_ring(line& ln);
int on_local_ringing_lue_hook_on(line& ln);
int on_local_ringing_lne_call_end(line& ln);

constexpr line_handler on_ct_dial_lue_hook_off = on_dial_lue_hook_off;
constexpr line_handler on_remote_ringing_lue_transfer = on_dialing_lue_transfer;
constexpr line_handler on_remote_in_prog_lue_transfer = on_dialing_lue_transfer;
constexpr line_handler on_remote_busy_lue_transfer = on_dialing_lue_transfer;

// Steps that the other handlers share with them. Only a call that has been answered can be transferred.
call* call_to_transfer(const line& ln);
std::string replaces_value(const call& c);
void offer_blind_transfer(line& ln);
int transfer_blind(line& ln);
// To be asked before transfer_attended, which returns nothing and so cannot report that a transfer
// was impossible.
bool can_transfer_attended(const line& ln);
void transfer_attended(line& ln);

// No table has a row for these.

int on_remote_in_prog_lne_remote_ringing(line& ln);
int mode4_on_connected_lne_held(line& ln);
// Gives -1 when there is no current call, else the result of phone_bye. It also serves as a timer
// callback, which is why it cancels itself.
int lne_bye(line& ln);

// Idle and dial have disconnect functions of their own above; in these states the event is merely
// noted.
constexpr line_handler on_dialing_lne_disconnect = on_event_noted;
constexpr line_handler on_remote_ringing_lne_disconnect = on_event_noted;
constexpr line_handler on_connected_lne_disconnect = on_event_noted;
constexpr line_handler on_ringing_lne_disconnect = on_event_noted;
constexpr line_handler on_retrieving_lne_disconnect = on_event_noted;
constexpr line_handler on_holding_lne_disconnect = on_event_noted;
constexpr line_handler on_holding_lne_connect = on_event_noted;

} // namespace zep
