/*
 * Takes an outgoing call from the dialled digits to an answer, a refusal, a time-out or the caller
 * putting the handset down. The handlers are run by the line's state table, and the helpers before
 * them do what several states have in common. They work on ln.pst_current_call, so the CDR is
 * built before that call is hung up, and they leave text in ln.s_ccp_info for the next CCP state
 * report. The caller-drop timer starts once the far end rings or sends early media, and an answer,
 * a refusal or the caller's hang-up cancels it.
 */
#include "line_calls.h"
#include "line_handlers.h"
#include "line_text.h"
#include "line_timers.h"
#include "log.h"
#include "phone_media.h"
#include "phone_ua.h"

namespace zep {
namespace {

// Statuses without a row here fall back to LINE BUSY in busy_display.
constexpr struct {
    int status;
    const char* text;
} ict_4xx_err[] = {
    {SIP_NOT_FOUND, "VACANT NUMBER"},
    {SIP_REQUEST_TIME_OUT, "NO ANSWER"},
    {SIP_ADDRESS_INCOMPLETE, "PARTIAL DIAL"},
};

// An option value of 0 arms no timer, so the far end may then ring without this limit.
void limit_far_end_ringing(line& ln) {
    if (options.gi_caller_drop_call_exp != 0)
        arm(ln, lne_caller_drop_call_timer, options.gi_caller_drop_call_exp);
}

// Putting the handset down during the consultation of a transfer makes that a blind one.
void give_up_attempt(line& ln) {
    cancel(ln, lne_caller_drop_call_timer);
    hang_up_current_call(ln);
    if (ln.i_transfer_flag == TRANSFER_ARMED && transfer_blind(ln) == 0)
        line_show_pending_call(ln);
}

// The two callers differ only in the order of the tone and the display text. The record is closed
// while the call is still current, because hang_up_current_call comes after it.
int time_out_attempt(line& ln, texts default_texts) {
    tell_default(ln, default_texts);
    set_ccp_info(ln, "reason: TIME OUT\n");
    report_cdr(ln, close_record(ln, ln.pst_current_call));
    tell_old(ln, {"REASON CALLEND", "hu"});
    hang_up_current_call(ln);
    arm_call_end_timer(ln);
    return 0;
}

// The call itself is released by whoever reported the refusal.
int end_refused_attempt(line& ln) {
    cancel(ln, lne_caller_drop_call_timer);
    tell_old(ln, {"REASON LINEBUSY", "hu"});
    arm_call_end_timer(ln);
    return 0;
}

// Serves both the ringing and the early media state, which differ only in how the CCP reason text
// ends.
int refused_after_ringing(line& ln, std::string_view ccp_line_end) {
    const char* reason = busy_display(ln.i_last_failure_code);
    tell_default(ln, {"bz", strformat("display %s", reason)});
    set_ccp_info(ln, strformat("reason: %s%s", reason, ccp_line_end));
    report_cdr(ln, close_record(ln, ln.pst_current_call));
    return end_refused_attempt(ln);
}

// Both are needed: the call's parent must allow T.38 and the call itself must have it active.
bool is_fax(const call& c) {
    return c.parent.i_t38_allowed && c.i_t38_active;
}

// For a call that has no media yet; renew_media is for one whose early media is already running.
void start_media(call& c) {
    if (is_fax(c))
        phone_init_t38_media(c, from_sdp::remote, T38_PEER_OFFERED);
    else
        phone_init_media(c, from_sdp::remote);
}

// The answer's SDP may differ from that of the early media.
void renew_media(call& c) {
    // The channel is disabled while its parameters change and enabled again only when the new ones
    // are in place.
    phone_disable_media(c);
    if (is_fax(c))
        phone_set_t38_channel_info(c, T38_PEER_OFFERED);
    else
        phone_set_channel_info(c);
    phone_enable_media(c);
}

// Without a current call it returns -1 before it touches the timer, the media or the display.
int connect_answered_call(line& ln, void (*set_up_media)(call&)) {
    call* c = ln.pst_current_call;
    if (!c)
        return -1;
    cancel(ln, lne_caller_drop_call_timer);
    phone_ack(*c);
    set_up_media(*c);
    c->i_early_media = false;
    // A start time other than 0 marks the call as answered: close_record and call_seconds count
    // from here.
    c->i_start_time = board::wall_time();

    tell_default(ln, {"ss"});
    // describe_call replaces the CCP text and the pending calls are appended to it, so this order
    // must stay. The line end keeps "pending:" from running on behind the duration.
    describe_call(ln, "\n");
    show_pending_unless_old(ln);
    tell_default(ln, {"CONNECTED"});
    report_used_alias_state(ln, "USED");
    return 0;
}

} // namespace

// A '#' ends the dialling, unless it is a digit like any other or chooses an account.
void prepare_number(line& ln) {
    // With '#' as terminator, "123#" becomes "123" and "12#34#" becomes "12#34", since the last
    // '#' counts. Without a '#', rfind gives npos and substr keeps the whole number. A lone "#" is
    // left as it is.
    std::string& number = ln.s_dialled_number = ln.s_input;
    if (!options.gi_pound_key_as_digit && !channel_picks_identity() && number.size() > 1)
        number = number.substr(0, number.rfind('#'));
}

int place_call(line& ln) {
    cancel_call_timers(ln);
    // Cleared so that busy_display does not read a code left by an earlier attempt.
    ln.i_last_failure_code = 0;
    const int result = phone_invite(ln, ln.s_dialled_number);
    if (result == 0)
        return 0;
    // The user that was set for this call must not be presented to whoever is called next.
    phone_of(ln).gs_dial_digits.reset();
    const char* reason = result == INVITE_NOT_REGISTERED ? "NOT REGISTERED" : "LINE ERROR";
    tell_default(ln, {"ss", strformat("display %s", reason), "bz"});
    return -1;
}

void show_connecting(line& ln) {
    tell_default(ln, {"ss", strformat("display CONNECTING %s", ln.s_dialled_number)});
    set_ccp_info(ln, strformat("number: %s\n", ln.s_dialled_number));
}

// For example, 404 gives VACANT NUMBER, while 486 has no row and gives LINE BUSY.
const char* busy_display(int status) {
    for (const auto& row : ict_4xx_err)
        if (row.status == status)
            return row.text;
    return "LINE BUSY";
}

int on_dial_lue_input(line& ln) {
    prepare_number(ln);
    if (place_call(ln) != 0)
        return -1;
    // Reached only when the INVITE went out, so it does not cover the error text that place_call
    // has shown.
    show_connecting(ln);
    if (options.gi_virtual_rb_tone)
        tell_default(ln, {"wt"});
    return 0;
}

int on_dialing_lue_hook_off(line& ln) {
    // In CCP only the CDR goes out here; show_idle_after_call would also append the pending calls
    // to the CCP text.
    if (speaks(UI_DIALECT_CCP))
        report_cdr(ln, close_record(ln, ln.pst_current_call));
    else
        show_idle_after_call(ln);
    give_up_attempt(ln);
    return 0;
}

int on_remote_ringing_lue_hook_off(line& ln) {
    show_idle_after_call(ln);
    give_up_attempt(ln);
    return 0;
}

// Hangs up and gives a new dial tone.
int on_dialing_lue_hook_flash(line& ln) {
    arm(ln, line_hook_off_timer);
    arm(ln, line_hook_on_timer);
    return 0;
}

int on_dialing_lne_timeout(line& ln) {
    return time_out_attempt(ln, {"display CALL END", "bz"});
}

int on_remote_in_prog_lne_timeout(line& ln) {
    return time_out_attempt(ln, {"bz", "display CALL END"});
}

int on_dialing_lne_remote_busy(line& ln) {
    const char* reason = busy_display(ln.i_last_failure_code);
    tell_default(ln, {strformat("display %s", reason), "bz"});
    set_ccp_info(ln, strformat("%s\n", reason));
    const call_record record = close_record(ln, ln.pst_current_call);
    // An attempt without a number gets a CDR only in the CCP dialect.
    if (!record.number.empty() || speaks(UI_DIALECT_CCP))
        report_cdr(ln, record);
    return end_refused_attempt(ln);
}

int on_remote_ringing_lne_remote_busy(line& ln) {
    return refused_after_ringing(ln, "");
}

int on_remote_in_prog_lne_remote_busy(line& ln) {
    return refused_after_ringing(ln, "\n");
}

int on_remote_in_prog_lne_remote_ringing(line& ln) {
    tell_default(ln, {"wt"});
    tell_old(ln, {"wt"});
    return 0;
}

int on_dialing_lne_remote_ringing(line& ln) {
    // The limit starts at the first sign of ringing; the rest is shared with the handler for
    // ringing during early media.
    limit_far_end_ringing(ln);
    return on_remote_in_prog_lne_remote_ringing(ln);
}

// With a virtual ring-back tone the channel keeps playing its own.
int on_dialing_lne_remote_in_prog(line& ln) {
    if (call* c = ln.pst_current_call; c && !options.gi_virtual_rb_tone) {
        // on_remote_ringing_lne_remote_answer reads this flag to decide between renewing the media
        // and starting it.
        c->i_early_media = true;
        tell(ln, {"ss"});
        phone_init_media(*c, from_sdp::remote);
    }
    limit_far_end_ringing(ln);
    return 0;
}

int on_dialing_lne_remote_answer(line& ln) {
    return connect_answered_call(ln, start_media);
}

int on_remote_ringing_lne_remote_answer(line& ln) {
    // Read before connect_answered_call, which clears the flag.
    const bool had_early_media = ln.pst_current_call && ln.pst_current_call->i_early_media;
    return connect_answered_call(ln, had_early_media ? renew_media : start_media);
}

int on_remote_in_prog_lne_remote_answer(line& ln) {
    return connect_answered_call(ln, renew_media);
}

int on_dialing_lne_held(line& ln) {
    // The held answer is acknowledged, but no media is set up. A later LNE_RETRIEVE runs
    // on_dialing_lne_remote_answer, which starts it.
    if (ln.pst_current_call)
        phone_ack(*ln.pst_current_call);
    return 0;
}

} // namespace zep
