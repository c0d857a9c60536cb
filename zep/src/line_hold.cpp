/*
 * Moves calls between ln.pst_current_call and the queue ln.st_pending_calls and tells the front
 * end about it. A hold puts the current call at the back of the queue. A retrieve picks one from
 * the front, from the back or by the selected identity, and hands it to take_call. When the peer
 * refuses a hold or a resume, the move is undone, and i_reinvite_kind tells which of the two was
 * refused. A search that finds no fitting call ends in -1.
 */
#include "line_calls.h"
#include "line_handlers.h"
#include "line_text.h"
#include "line_timers.h"
#include "log.h"
#include "phone_media.h"

namespace zep {
namespace {

// With the option "pending-lbc" the channel can name the account or identity whose call it wants.
bool has_selection(const line& ln) {
    return options.gi_pending_lbc && ln.i_selected_index != 0;
}

// With gi_mul_svr the index picks an account, and that account's first contact stands for it.
// Otherwise it picks a contact within the line's own account. Null means that nothing matches.
const contact* get_contact_by_id(const line& ln) {
    if (options.gi_mul_svr) {
        const alias* account = alias_of_front_end_number(ln.parent, ln.i_selected_index);
        return account ? klist_first(account->st_contacts) : nullptr;
    }
    return ln.pst_alias ? contact_of_front_end_number(*ln.pst_alias, ln.i_selected_index) : nullptr;
}

call* choose_pending_call(line& ln) {
    const contact* identity = has_selection(ln) ? get_contact_by_id(ln) : nullptr;
    if (!identity)
        return klist_first(ln.st_pending_calls);
    // The selection is used up here, so the next retrieve without a new one falls back to the
    // first pending call.
    ln.i_selected_index = 0;
    return ln.s_selected_call_id.empty() ? klist_search(ln.st_pending_calls, call_contact_cmp, identity)
                                         : selected_pending_call(ln);
}

// Whether a flash that has just held a call leads straight on to another one.
bool swaps_calls(const line& ln, const call& held) {
    // The call just held is already in the count. With a limit of 2, one call held before plus
    // this one gives 2 and swaps, while a first held call gives 1 and leads to the dial tone.
    if (!has_selection(ln))
        return ln.st_pending_calls.count() == options.gi_max_pending_call;
    const contact& identity = *get_contact_by_id(ln);
    // An identity whose only call is the one just held gives 1 - 1 = 0, so there is nothing to
    // swap to.
    const int other_calls = identity.i_call_count - (held.pst_contact == &identity ? 1 : 0);
    return other_calls > 0 && (!options.gi_cs_phone || !ln.s_selected_call_id.empty());
}

bool hold_refused(const call& c) {
    return c.i_reinvite_refused && c.i_reinvite_kind == REINVITE_HOLD;
}

void give_dial_tone_after_hold(line& ln) {
    tell_default(ln, {"dial", "dl"});
    set_ccp_info(ln, "reason: hold\n");
}

} // namespace

int retrieve_call(line& ln, call* c) {
    if (!c || take_call(ln, *c) != 0)
        return -1;
    tell_default(ln, {"ss"});
    show_active_call(ln, "\n");
    return 0;
}

int on_dial_lue_hold(line& ln) {
    return speaks(UI_DIALECT_OLD) ? -1 : retrieve_call(ln, choose_pending_call(ln));
}

int on_idle_lue_retrieve(line& ln) {
    tell(ln, {"dial"});
    return on_dial_lue_hold(ln);
}

int on_call_end_lue_hook_flash(line& ln) {
    if (on_dial_lue_hold(ln) == 0)
        return 0;
    on_dialing_lue_hook_flash(ln);
    return -1;
}

void show_holding(line& ln) {
    tell_default(ln, {"LED:ON", "display HOLDING", "ss"});
    set_ccp_info(ln, strformat("number: %s", ln.s_dialled_number));
}

int on_connected_lue_hold(line& ln) {
    if (hold_current_call(ln, pending_end::back) != 0)
        return -1;
    show_holding(ln);
    return 0;
}

// The peer still holds the call as held, and so does the line.
int on_connected_lne_invite_fail(line& ln) {
    const call* c = ln.pst_current_call;
    // A refused hold sets i_reinvite_refused as well, so the kind has to be checked too.
    if (!c || !c->i_reinvite_refused || c->i_reinvite_kind != REINVITE_RESUME)
        return -1;
    phone_disable_media(*ln.pst_current_call);
    put_current_call_on_hold(ln, pending_end::back);
    show_holding(ln);
    return 0;
}

int on_connected_lue_hook_flash(line& ln) {
    // A flash for an identity that does not exist leaves the call alone.
    if (has_selection(ln) && !get_contact_by_id(ln))
        return -1;
    if (hold_current_call(ln, pending_end::back) != 0)
        return -1;

    // The hold has just queued the call at the back, so klist_last is that very call.
    if (swaps_calls(ln, *klist_last(ln.st_pending_calls))) {
        arm(ln, line_hook_flash_timer);
        return 0;
    }
    tell_default(ln, {"LED:ON"});
    give_dial_tone_after_hold(ln);
    ln.i_flash_hold = true;
    if (channel_picks_identity())
        line_show_pending_call(ln);
    return 0;
}

int on_holding_lue_hold(line& ln) {
    return speaks(UI_DIALECT_OLD) ? -1 : retrieve_call(ln, klist_last(ln.st_pending_calls));
}

// The peer has refused to be held, so the call goes on.
int on_holding_lne_invite_fail(line& ln) {
    call* c = klist_search(ln.st_pending_calls, hold_refused);
    if (!c)
        return -1;
    // Removal only unlinks the call, so c stays valid and is the current call again before its
    // media starts.
    ln.pst_current_call = klist_remove(ln.st_pending_calls, *c);
    c->i_mode = CALL_MODE_NORMAL;
    phone_enable_media(*c);
    tell_default(ln, {"ss"});
    show_active_call(ln, "\n");
    return 0;
}

int on_holding_lue_hook_flash(line& ln) {
    if (speaks(UI_DIALECT_OLD))
        return -1;
    give_dial_tone_after_hold(ln);
    return 0;
}

int on_holding_lue_input(line& ln) {
    return options.gi_dial_on_hold ? on_dial_lue_input(ln) : -1;
}

void show_retrieved_by_peer(line& ln) {
    LOG_TEXT("line handle retrieve");
    tell(ln, {"ss"});
    if (speaks(UI_DIALECT_DEFAULT))
        describe_call(ln, "");
    tell_ccp(ln, {strformat("CONNECTED\nreason: retrieve\nnumber: %s\nname: %s\nduration: %u\n",
                            line_get_user_name(ln), line_get_display_name(ln), call_seconds(ln))});
    report_used_alias_state(ln, "USED");
}

int on_holding_lne_retrieve(line& ln) {
    show_retrieved_by_peer(ln);
    if (ln.pst_current_call)
        phone_enable_media(*ln.pst_current_call);
    return 0;
}

// Only the end of a held call ends the holding. A waiting call that comes or goes is merely shown.
int end_holding(line& ln, void (*show_end)(line&, call*)) {
    call* ended = klist_search(ln.st_pending_calls, &call::i_peer_ended);
    // A call that ended without being answered is a caller who gave up waiting. It is dropped, the
    // list is redrawn and the holding goes on.
    if (!ended || !ended->i_answered) {
        if (ended)
            call_destroy(*ended);
        line_show_pending_call(ln);
        return -1;
    }
    // show_end is given the call, so it has to run before call_destroy.
    show_end(ln, ended);
    arm_call_end_timer(ln);
    call_destroy(*ended);
    ln.i_flash_hold = false;
    return 0;
}

int on_holding_lne_refresh(line& ln) {
    return end_holding(ln, show_call_end);
}

} // namespace zep
