#include "ct_session.h"

#include "app.h"
#include "line_calls.h"
#include "line_search.h"
#include "line_text.h"
#include "log.h"
#include "phone_media.h"
#include "phone_search.h"
#include "phone_ua.h"
#include "sipmsg_request.h"
#include "state.h"

#include "zep/sip_stack/message.h"

namespace zep {
namespace {

// Time for the other parties to hang up by themselves what the transfer has left over.
constexpr int release_delay_ms = 2000;

constexpr const char* target_answered = "SIP/2.0 200 OK\r\n";
constexpr const char* target_busy = "SIP/2.0 480 Remote Busy\r\n";

template <class Match, class Key>
bool either_call(const ct_session& session, Match match, const Key& key) {
    return (session.pst_first_call && match(*session.pst_first_call, key)) ||
           (session.pst_second_call && match(*session.pst_second_call, key));
}

void hang_up_if_present(call* c) {
    if (c)
        hang_up(*c);
}

int ct_session_release_timer(ct_session& session) {
    // A transferee's line that is still on the old call must hear of its end.
    if (line& ln = session.parent; session.pst_first_call && ln.pst_current_call == session.pst_first_call)
        line_drop_current_call(ln);
    hang_up_if_present(session.pst_first_call);
    hang_up_if_present(session.pst_second_call);
    klist_remove(session.parent.st_transfer_sessions, session);
    return KTIMER_DONE;
}

void release_after(ct_session& session, int delay_ms) {
    ktimer_set(timers_of(session), delay_ms, ct_session_release_timer, session);
}

// However a session comes to its end, it is released. A handler may have asked for that sooner.
void on_ct_change(ct_session& session, ct_state state) {
    if (state == CT_STATE_DONE)
        release_after(session, release_delay_ms);
}

void finish(ct_session& session) {
    if (std::exchange(session.i_state, CT_STATE_DONE) != CT_STATE_DONE)
        on_ct_change(session, CT_STATE_DONE);
}

int ct_session_give_up_timer(ct_session& session) {
    ct_session_post_event(session,
                          session.i_kind == CT_KIND_TRANSFEROR ? CT_EV_NOTIFY_FAILED : CT_EV_REMOTE_BUSY);
    finish(session);
    return KTIMER_DONE;
}

int on_ct_nothing_to_do(ct_session&) {
    return 0;
}

// As transferee

int report_to_transferor(ct_session& session, std::string_view sipfrag) {
    if (!session.pst_first_call) {
        LOG_TEXT("first_call is null!");
        return -1;
    }
    phone& ph = phone_of(session);
    message_ptr notify = build_notify_msg(ph, *session.pst_first_call, "refer", "terminated", sipfrag);
    return phone_send_request(ph, std::move(notify), "build notify message error!") ? 0 : -1;
}

// The old call goes on, with the voice that was switched off for the new one.
int on_ct_connecting_remote_busy(ct_session& session) {
    if (report_to_transferor(session, target_busy) != 0)
        return -1;
    call& first = *std::exchange(session.pst_first_call, nullptr);
    if (session.parent.pst_current_call == &first && session.parent.nm_state == LS_CONNECTED)
        phone_enable_media(first);
    return 0;
}

int on_ct_connecting_first_call_end(ct_session& session) {
    hang_up_if_present(session.pst_second_call);
    return 0;
}

// The new call takes the place of the old one, unless the user has gone on to a third meanwhile.
void hand_over_to_line(ct_session& session, call& answered) {
    line& ln = session.parent;
    klist_remove(ln.st_pending_calls, *session.pst_first_call);
    if (ln.pst_current_call && ln.pst_current_call != session.pst_first_call) {
        phone_init_media(answered, from_sdp::remote, MG_CHANNEL_OFF);
        answered.i_mode = CALL_MODE_HELD;
        klist_push_back(ln.st_pending_calls, &answered);
        return;
    }
    ln.pst_current_call = &answered;
    phone_init_media(answered, from_sdp::remote, ln.nm_state == LS_HELD ? MG_CHANNEL_OFF : MG_CHANNEL_ON);
    line_change_state(ln, LNE_RETRIEVE);
}

int on_ct_remote_ringing_remote_answer(ct_session& session) {
    if (!session.pst_first_call || !session.pst_second_call) {
        LOG_TEXT("%s", session.pst_first_call ? "second call is null!" : "first call is null!");
        return -1;
    }
    if (report_to_transferor(session, target_answered) != 0)
        return -1;
    if (phone_ack(*session.pst_second_call) != 0) {
        LOG_TEXT("phone ack error!");
        return -1;
    }
    call& answered = *std::exchange(session.pst_second_call, nullptr);
    answered.i_start_time = board::wall_time();
    hand_over_to_line(session, answered);
    line_change_state(session.parent, LNE_REFRESH);
    return 0;
}

int on_ct_remote_ringing_remote_busy(ct_session& session) {
    line& ln = session.parent;
    if (const call* second = session.pst_second_call; second && second->pst_dialog)
        tell(ln, {strformat("REPLACE %s", call_get_user_name(*second))});
    if (report_to_transferor(session, target_busy) != 0)
        return -1;
    release_after(session, 0);
    if (ln.pst_current_call == session.pst_first_call)
        line_change_state(ln, LNE_REMOTE_BUSY);
    return 0;
}

// As transferor

int on_ct_waiting_notify_success(ct_session& session) {
    if (!session.pst_first_call)
        LOG_TEXT("no first call!");
    else if (phone_bye(*session.pst_first_call) != 0)
        LOG_TEXT("phoen bye error!");
    return 0;
}

// The held call rings the user back, or waits among the pending ones when the line is in use again.
int on_ct_waiting_notify_failed(ct_session& session) {
    call* first = std::exchange(session.pst_first_call, nullptr);
    if (!first) {
        LOG_TEXT("no first call!");
        return 0;
    }
    hang_up_if_present(session.pst_second_call);

    line& ln = session.parent;
    if (!ln.pst_current_call && line_is_idle(ln)) {
        ln.pst_current_call = first;
        line_change_state(ln, LNE_LOCAL_RING);
    } else {
        klist_push_back(ln.st_pending_calls, first);
        line_change_state(ln, LNE_REFRESH);
    }
    return 0;
}

int on_ct_waiting_notify_second_call_end(ct_session& session) {
    if (session.pst_second_call)
        call_destroy(*session.pst_second_call);
    return 0;
}

using ct_op = state_op<ct_session, ct_state, ct_event>;

constexpr auto on_ct_connecting_remote_ringing = on_ct_nothing_to_do;
constexpr auto on_ct_connecting_remote_answer = on_ct_remote_ringing_remote_answer;
constexpr auto on_ct_remote_ringing_first_call_end = on_ct_connecting_first_call_end;
constexpr auto on_ct_waiting_refer_response_success = on_ct_nothing_to_do;
constexpr auto on_ct_waiting_refer_response_failed = on_ct_waiting_notify_failed;
constexpr auto on_ct_waiting_refer_response_notify_success = on_ct_waiting_notify_success;
constexpr auto on_ct_waiting_refer_response_notify_failed = on_ct_waiting_notify_failed;
constexpr auto on_ct_waiting_notify_first_call_end = on_ct_nothing_to_do;

// clang-format off
constexpr ct_op connecting_ops[] = {
    {CT_EV_REMOTE_RINGING, on_ct_connecting_remote_ringing, CT_STATE_REMOTE_RINGING},
    {CT_EV_REMOTE_BUSY,    on_ct_connecting_remote_busy,    CT_STATE_DONE},
    {CT_EV_REMOTE_ANSWER,  on_ct_connecting_remote_answer,  CT_STATE_DONE},
    {CT_EV_FIRST_CALL_END, on_ct_connecting_first_call_end, CT_STATE_DONE},
};

constexpr ct_op remote_ringing_ops[] = {
    {CT_EV_REMOTE_ANSWER,  on_ct_remote_ringing_remote_answer,  CT_STATE_DONE},
    {CT_EV_FIRST_CALL_END, on_ct_remote_ringing_first_call_end, CT_STATE_DONE},
    {CT_EV_REMOTE_BUSY,    on_ct_remote_ringing_remote_busy,    CT_STATE_DONE},
};

constexpr ct_op waiting_refer_response_ops[] = {
    {CT_EV_REFER_SUCCESS,  on_ct_waiting_refer_response_success,        CT_STATE_WAITING_NOTIFY},
    {CT_EV_REFER_FAILED,   on_ct_waiting_refer_response_failed,         CT_STATE_DONE},
    {CT_EV_NOTIFY_SUCCESS, on_ct_waiting_refer_response_notify_success, CT_STATE_DONE},
    {CT_EV_NOTIFY_FAILED,  on_ct_waiting_refer_response_notify_failed,  CT_STATE_DONE},
};

constexpr ct_op waiting_notify_ops[] = {
    {CT_EV_NOTIFY_SUCCESS,  on_ct_waiting_notify_success,         CT_STATE_DONE},
    {CT_EV_NOTIFY_FAILED,   on_ct_waiting_notify_failed,          CT_STATE_DONE},
    {CT_EV_FIRST_CALL_END,  on_ct_waiting_notify_first_call_end,  CT_STATE_DONE},
    {CT_EV_SECOND_CALL_END, on_ct_waiting_notify_second_call_end, CT_STATE_WAITING_NOTIFY},
    {CT_EV_REMOTE_BUSY,     on_ct_waiting_notify_second_call_end, CT_STATE_DONE},
};

constexpr state_entry<ct_session, ct_state, ct_event> ct_session_state_entry[] = {
    {CT_STATE_CONNECTING,             connecting_ops},
    {CT_STATE_REMOTE_RINGING,         remote_ringing_ops},
    {CT_STATE_WAITING_REFER_RESPONSE, waiting_refer_response_ops},
    {CT_STATE_WAITING_NOTIFY,         waiting_notify_ops},
};
// clang-format on

constexpr state_handle<ct_session, ct_state, ct_event> ct_session_state_handle{ct_session_state_entry,
                                                                               on_ct_change};

// The REFER by which mode 2 asks for a conference has no session.
void conference_refer_answered(phone& ph, const osip_message_t& answer) {
    LOG_TEXT("no transfer session found for refer response!");
    call* c = phone_search_call_by_dialog_uac(ph, answer);
    if (!c)
        LOG_TEXT("no call found for refer response!");
    else if (c != c->parent.pst_current_call)
        LOG_TEXT("not current call!");
    else
        line_change_state(c->parent, MSG_IS_STATUS_2XX(&answer) ? LNE_CONF_SUCCESS : LNE_CONF_FAIL);
}

bool answer_challenge(const osip_transaction_t& transaction, const osip_message_t& answer, call& referred) {
    return is_challenge(message_status(&answer)) &&
           build_refer_msg_with_auth(*transaction.orig_request, answer, referred.pst_contact, referred) == 0;
}

} // namespace

ct_session& ct_session_create(ct_kind kind, call& first, call* second) {
    line& ln = first.parent;
    auto made = std::make_unique<ct_session>(ln);
    made->i_kind = kind;
    made->i_state = kind == CT_KIND_TRANSFEROR ? CT_STATE_WAITING_REFER_RESPONSE : CT_STATE_CONNECTING;
    made->pst_first_call = &first;
    made->pst_second_call = second;
    ct_session_give_up_after(*made, options.unanswer_exp);
    return kind == CT_KIND_TRANSFEROR ? klist_push_back(ln.st_transfer_sessions, std::move(made))
                                      : klist_push(ln.st_transfer_sessions, std::move(made));
}

void ct_session_give_up_after(ct_session& session, int delay_ms) {
    ktimer_restart(timers_of(session), delay_ms, ct_session_give_up_timer, session);
}

int ct_session_post_event(ct_session& session, ct_event event) {
    return state_proc_event(ct_session_state_handle, event, session.i_state, session);
}

void ct_session_call_ended(ct_session& session, call& ended) {
    const bool first = session.pst_first_call == &ended;
    ct_session_post_event(session, first ? CT_EV_FIRST_CALL_END : CT_EV_SECOND_CALL_END);
    line_call_ended_by_peer(ended);
    // No NOTIFY can come any more.
    if (first)
        finish(session);
}

void refer_response_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    ct_session* session = phone_search_ct_session_by_dialog_uac(ph, answer);
    if (!session)
        return conference_refer_answered(ph, answer);

    call* referred = session->pst_first_call;
    if (session->i_kind != CT_KIND_TRANSFEROR || !referred || !call_dialog_uac_cmp(*referred, answer))
        return;
    if (MSG_IS_STATUS_2XX(&answer)) {
        LOG_TEXT("refer successful!");
        ct_session_post_event(*session, CT_EV_REFER_SUCCESS);
    } else if (!answer_challenge(transaction, answer, *referred)) {
        LOG_TEXT("%s", MSG_IS_STATUS_4XX(&answer) ? "refer fail!" : "refer failed!");
        ct_session_post_event(*session, CT_EV_REFER_FAILED);
    }
}

bool ct_session_cmp_trans(const ct_session& session, const osip_transaction_t* transaction) {
    return either_call(session, call_search_inv_trans_cmp, transaction);
}

bool ct_session_cmp_dialog_uac(const ct_session& session, const osip_message_t& response) {
    return either_call(session, call_dialog_uac_cmp, response);
}

bool ct_session_cmp_dialog_uas(const ct_session& session, const osip_message_t& request) {
    return either_call(session, call_dialog_uas_cmp, request);
}

bool ct_session_cmp_call(const ct_session& session, const call& c) {
    return session.pst_first_call == &c || session.pst_second_call == &c;
}

} // namespace zep
