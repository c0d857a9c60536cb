/*
 * Moves a held call to another party with a REFER, either blind to the dialled number or attended,
 * with a Replaces value that names the consultation call. The held call waits at the front of
 * st_pending_calls, and i_transfer_flag records that a transfer was begun. Once a REFER is sent,
 * the calls leave the line and a transferor session takes them. The handlers return 0 when they
 * have dealt with an event and -1 when they refuse it or fail.
 */
#include "line_calls.h"
#include "line_handlers.h"
#include "line_text.h"
#include "line_timers.h"
#include "log.h"
#include "phone_ua.h"

#include "board/text.h"
#include "zep/sip_stack/message.h"

// The user holds the call and dials the target. Hanging up before the target answers transfers the call
// blind; hanging up afterwards joins the two calls. From the REFER on, a ct_session takes over.

namespace zep {
namespace {

// How long the user has to hang up before the target is called.
constexpr int blind_transfer_window_ms = 2000;

// Callers first check that st_pending_calls is not empty, because its front is passed on
// unchecked.
int take_back_held_call(line& ln) {
    ln.i_transfer_flag = TRANSFER_NONE;
    return retrieve_call(ln, klist_first(ln.st_pending_calls));
}

// Without a target entered for it, the number dialled last may well be another call's.
std::string attended_target(const line& ln) {
    // Needs a current call. Without an entered target, the consultation's remote URI is used in
    // angle brackets: sip:200@host becomes <sip:200@host>.
    const osip_dialog_t* dialog = ln.pst_current_call->pst_dialog.get();
    if (!ln.s_transfer_target.empty() || !dialog)
        return ln.s_transfer_target;
    return strformat("<%s>", to_text(address_uri(dialog->remote_uri)));
}

} // namespace

call* call_to_transfer(const line& ln) {
    call* first = klist_first(ln.st_pending_calls);
    // Looks at the front call alone: if that one is unanswered the result is null, even when an
    // answered call waits behind it.
    return first && first->i_answered ? first : nullptr;
}

bool can_transfer_attended(const line& ln) {
    return call_to_transfer(ln) && ln.pst_current_call;
}

std::string replaces_value(const call& c) {
    if (!c.pst_dialog)
        return {};
    // The tags are named from the side of the party that receives them, so our remote tag is its
    // to-tag. Call id "abc", remote tag "1" and local tag "2" give "abc;to-tag=1;from-tag=2".
    std::string value =
        strformat("%s;to-tag=%s;from-tag=%s", board::view(c.pst_dialog->call_id),
                  board::view(c.pst_dialog->remote_tag), board::view(c.pst_dialog->local_tag));
    LOG_VALUES("%s", value);
    return value;
}

void offer_blind_transfer(line& ln) {
    tell_default(ln, {"ss", "display HANGUP FOR BLNDXFR"});
    set_ccp_info(ln, "message: HANGUP FOR BLIND TRANSFER\n");
    arm(ln, line_ct_waiting_timeout, blind_transfer_window_ms);
}

int transfer_blind(line& ln) {
    call* held = call_to_transfer(ln);
    if (!held || phone_refer(*held, ln.s_dialled_number) != 0)
        return -1;
    // The call leaves the list only after phone_refer has succeeded; on failure it stays held on
    // the line.
    klist_remove(ln.st_pending_calls, *held);
    ct_session_create(CT_KIND_TRANSFEROR, *held, nullptr);
    return 0;
}

// Call this only when can_transfer_attended holds, since both the held and the current call are
// used unchecked.
void transfer_attended(line& ln) {
    call& held = *klist_pop(ln.st_pending_calls);
    line_show_pending_call(ln);
    // Must come before the current call is detached, because attended_target reads its dialog.
    const std::string target = attended_target(ln);
    call* consultation = std::exchange(ln.pst_current_call, nullptr);
    const int sent = phone_refer(held, target, replaces_value(*consultation));
    // Both calls have left the line by now, so the session is created even if the REFER failed,
    // and is then told to give up after 0 ms.
    ct_session& session = ct_session_create(CT_KIND_TRANSFEROR, held, consultation);
    if (sent != 0)
        ct_session_give_up_after(session, 0);
}

int on_connected_lue_transfer(line& ln) {
    // The dialect is checked before the call is put on hold, and the flag is set only after the
    // hold succeeded, so a refusal changes neither.
    if (speaks(UI_DIALECT_OLD) || hold_current_call(ln, pending_end::front) != 0)
        return -1;
    ln.i_transfer_flag = TRANSFER_ARMED;
    tell_default(ln, {"LED:ON", "dial", "dl"});
    set_ccp_info(ln, "reason: transfer\n");
    return 0;
}

int on_dial_lue_transfer(line& ln) {
    if (ln.st_pending_calls.empty())
        return -1;
    ln.i_transfer_flag = TRANSFER_ARMED;
    return 0;
}

int on_ct_dial_lue_input(line& ln) {
    LOG_VALUES("copy input %s to contact", ln.s_input);
    prepare_number(ln);
    // attended_target prefers this copy to the address of the current call.
    ln.s_transfer_target = ln.s_dialled_number;
    offer_blind_transfer(ln);
    return 0;
}

int on_ct_dial_lue_transfer(line& ln) {
    if (speaks(UI_DIALECT_OLD) || ln.i_transfer_flag == TRANSFER_NONE || ln.st_pending_calls.empty())
        return -1;
    return take_back_held_call(ln);
}

int on_ct_waiting_lue_hook_off(line& ln) {
    if (ln.st_pending_calls.empty()) {
        tell(ln, {"idle"});
        line_show_pending_call(ln);
        return 0;
    }
    transfer_blind(ln);
    show_idle(ln);
    return 0;
}

int on_ct_waiting_lne_ct_wt_timeout(line& ln) {
    if (place_call(ln) != 0)
        return -1;
    show_connecting(ln);
    return 0;
}

int on_dialing_lue_transfer(line& ln) {
    if (ln.i_transfer_flag != TRANSFER_ARMED) {
        LOG_TEXT("not in transfer mode!");
        return -1;
    }
    if (ln.st_pending_calls.empty()) {
        LOG_TEXT("no pending call!");
        return -1;
    }
    // The line has one current call, so the consultation has to end before the held call can take
    // its place.
    hang_up_current_call(ln);
    return take_back_held_call(ln);
}

int on_idle_lne_local_ring(line& ln) {
    tell_default(ln, {"rg1", "display TRANSFER FAILED"});
    return 0;
}

int on_local_ringing_lue_hook_on(line& ln) {
    call* c = ln.pst_current_call ? ln.pst_current_call : klist_first(ln.st_pending_calls);
    if (!c || take_call(ln, *c) != 0)
        return -1;
    tell_default(ln, {"ss", "dial"});
    show_active_call(ln, "\n");
    return 0;
}

int on_local_ringing_lne_call_end(line& ln) {
    tell_default(ln, {"ss"});
    show_idle(ln);
    tell_old(ln, {"hu"});
    release_current_call(ln);
    return 0;
}

} // namespace zep
