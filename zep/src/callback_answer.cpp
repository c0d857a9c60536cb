// The answers to our INVITEs and re-INVITEs.

#include "app.h"
#include "call_end.h"
#include "call_headers.h"
#include "call_request.h"
#include "call_sdp.h"
#include "callback_call.h"
#include "contact_search.h"
#include "log.h"
#include "phone_media.h"
#include "phone_search.h"
#include "phone_ua.h"
#include "sipmsg.h"
#include "sipmsg_request.h"

#include "zep/sip_stack/dialog.h"

namespace zep {
namespace {

constexpr int max_redirections = 5;

// The call that was waiting for the outcome of this transaction, and now has it.
call* settle_transaction(phone& ph, const osip_transaction_t& transaction) {
    if (alias* account = phone_search_alias_by_inv_transaction(ph, transaction))
        account->pst_invite_transaction = nullptr;
    if (call* c = phone_search_call_by_inv_trans(ph, transaction)) {
        c->pst_invite_transaction = nullptr;
        return c;
    }
    call* c = phone_search_call_by_reinv_trans(ph, transaction);
    if (c)
        c->pst_reinvite_transaction = nullptr;
    return c;
}

bool update_dialog(call& c, const osip_message_t& answer) {
    if (!c.pst_dialog)
        c.pst_dialog = dialog_init_as_uac(answer);
    if (!c.pst_dialog) {
        LOG_TEXT("dialog init failed");
        return false;
    }
    dialog_update_as_uac(*c.pst_dialog, answer);
    return true;
}

// A key sent during early media has moved the dialog's CSeq on, so the ACK takes the answer's.
bool confirm_dialog(call& c, const osip_message_t& answer) {
    if (!update_dialog(c, answer))
        return false;
    LOG_TEXT("update tag!");
    sipmsg_dialog_update_tag_as_uac(*c.pst_dialog, answer);
    c.i_ack_cseq = message_cseq(answer);
    c.i_answered = true;
    return true;
}

// Keeps the SDP of an answer; false when it has none.
bool take_remote_sdp(call& c, const osip_message_t& answer) {
    sdp_ptr sdp = get_sdp(answer);
    if (!sdp) {
        LOG_TEXT("%s", message_body(answer) ? "no sdp in message!" : "no body in message!");
        return false;
    }
    LOG_VALUES("body:\n%s\n", *message_body(answer));
    c.pst_remote_sdp = std::move(sdp);
    return true;
}

void acknowledge(call& c, const osip_message_t& answer) {
    c.i_ack_cseq = message_cseq(answer);
    phone_ack(c);
}

// The session stays as it was before the offer (RFC 3261, 14.1).
void reinvite_declined(call& c) {
    c.i_reinvite_pending = false;
    if (c.i_t38_active && c.pst_voice_sdp) {
        c.i_t38_active = false;
        c.pst_local_sdp = std::move(c.pst_voice_sdp);
        phone_enable_media(c);
    }
}

// `status` is 0 when no answer has come.
void fail(call& c, int status) {
    if (!c.i_reinvite_pending)
        return call_invite_failed(c);
    reinvite_declined(c);
    call_reinvite_failed(c, status);
}

void refused(call& c, const osip_message_t& answer) {
    const int status = message_status(&answer);
    c.parent.i_last_failure_code = status;
    fail(c, status);
}

// A 2xx that no call waits for: it has crossed our CANCEL or BYE, or a newer re-INVITE has gone out. It still
// needs its ACK, and a call that it has begun must be ended, or the peer stays connected (RFC 3261, 15).
void dismiss_answer(phone& ph, const osip_message_t& invite, const osip_message_t& answer) {
    if (call* c = phone_search_call_by_dialog_uac(ph, answer); c && c->i_answered)
        return acknowledge(*c, answer);

    alias* account = get_alias_by_dial_digits(ph, get_username_from_msg(invite));
    const group& grp = account ? account->parent : *klist_first(ph.st_groups);
    call stray(*klist_first(grp.st_lines));
    stray.pst_alias = account ? account : klist_first(grp.st_aliases);
    stray.pst_authorization = clone_of(list_view<osip_authorization_t>(invite.authorizations).first());
    stray.pst_proxy_authorization =
        clone_of(list_view<osip_authorization_t>(invite.proxy_authorizations).first());
    if (!confirm_dialog(stray, answer))
        return;
    phone_ack(stray);
    if (message_to_tag(invite).empty())
        call_send_bye(stray);
}

void reinvite_accepted(call& c, const osip_message_t& answer) {
    LOG_TEXT("200 response for re-INVITE");
    c.i_reinvite_pending = false;
    acknowledge(c, answer);
    c.pst_voice_sdp.reset();
    if (c.i_t38_active && take_remote_sdp(c, answer))
        phone_switch_to_t38(c, T38_WE_OFFERED);
}

// An SDP in a provisional answer need not be repeated in the 200.
bool has_usable_sdp(const call& c) {
    return c.pst_remote_sdp && osip_rfc3264_match(call_codecs(c), *c.pst_remote_sdp);
}

// The handler that accepts the answer sends the ACK. False when none does.
bool announce_answer(call& c) {
    line& ln = c.parent;
    if (ct_session* session = phone_search_ct_session_by_call(phone_of(c), c))
        return ct_session_post_event(*session, CT_EV_REMOTE_ANSWER) == 0;
    const auto post = [&](line_event event) {
        return ln.pst_current_call == &c && line_change_state(ln, event) == 0;
    };
    // A state that knows no hold takes it as a plain answer.
    return (sdp_is_hold(*c.pst_remote_sdp) && post(LNE_HELD)) || post(LNE_REMOTE_ANSWER);
}

void invite_accepted(call& c, const osip_message_t& answer) {
    if (!confirm_dialog(c, answer))
        return call_invite_failed(c);
    take_remote_sdp(c, answer);
    get_remote_party_outband_dtmf_type(answer, c);
    if (has_usable_sdp(c) && announce_answer(c))
        return;
    if (c.i_released)
        return;
    acknowledge(c, answer);
    call_send_bye(c);
    c.i_peer_ended = true;
    call_invite_failed(c);
}

bool follow_redirection(call& c, const osip_message_t& answer) {
    const osip_contact_t* target = message_contacts(answer).first();
    return message_status(&answer) == SIP_MOVED_TEMPORARILY && !c.i_reinvite_pending && address_uri(target) &&
           ++c.i_redirections <= max_redirections && phone_redirect(c, *target) == 0;
}

} // namespace

void ict_status_1xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    const int status = message_status(&answer);
    LOG_TEXT("%d received!", status);
    call* c = phone_search_call_by_inv_trans(ph, transaction);
    if (!c || (status != SIP_RINGING && status != SIP_SESSION_PROGRESS))
        return;

    if (ct_session* session = phone_search_ct_session_by_call(ph, *c)) {
        update_dialog(*c, answer);
        ct_session_post_event(*session, CT_EV_REMOTE_RINGING);
        return;
    }
    const bool plain_ringing = status == SIP_RINGING && !message_body(answer);
    if ((plain_ringing || take_remote_sdp(*c, answer)) && update_dialog(*c, answer) &&
        c->parent.pst_current_call == c)
        line_change_state(c->parent, plain_ringing ? LNE_REMOTE_RINGING : LNE_REMOTE_IN_PROG);
}

void ict_status_2xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    call* c = settle_transaction(ph, transaction);
    if (!c)
        return dismiss_answer(ph, *transaction.orig_request, answer);
    if (c->i_reinvite_pending)
        return reinvite_accepted(*c, answer);
    if (message_status(&answer) == SIP_OK)
        return invite_accepted(*c, answer);
    // No other 2xx connects a call, and the transaction ends with it.
    dismiss_answer(ph, *transaction.orig_request, answer);
    call_invite_failed(*c);
}

void ict_status_3xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    call* c = settle_transaction(ph, transaction);
    if (c && !follow_redirection(*c, answer))
        refused(*c, answer);
}

void ict_status_4xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    call* c = settle_transaction(ph, transaction);
    if (!c)
        return;
    const int status = message_status(&answer);
    if (is_challenge(status) && c->i_auth_attempts < max_credential_resends &&
        call_answer_challenge(*c, *transaction.orig_request, answer) == 0)
        return;
    // A held call outlives a re-INVITE that has merely crossed another.
    if (c->i_reinvite_pending && status == SIP_REQUEST_PENDING && c->parent.pst_current_call != c)
        return reinvite_declined(*c);
    refused(*c, answer);
}

void ict_status_err_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    if (call* c = settle_transaction(ph, transaction))
        refused(*c, answer);
}

void invite_transaction_ended(phone& ph, const osip_transaction_t& transaction) {
    // First, because the CANCEL that the line then sends is made from the transaction.
    if (line* ln = phone_search_line_by_transaction(ph, transaction); ln && transaction.ctx_type == ICT)
        line_change_state(*ln, LNE_TIMEOUT);

    call* c = settle_transaction(ph, transaction);
    if (!c)
        return;
    LOG_TEXT("%s", c->i_reinvite_pending ? "remove call's reinv trans!" : "remove call's inv trans!");
    if (transaction.ctx_type == ICT)
        fail(*c, 0);
    else if (!c->i_answered)
        call_peer_ended(*c);
}

} // namespace zep
