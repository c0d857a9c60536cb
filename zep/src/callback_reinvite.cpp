#include "callback_reinvite.h"

#include "app.h"
#include "call_end.h"
#include "call_headers.h"
#include "call_sdp.h"
#include "line_search.h"
#include "log.h"
#include "phone_media.h"
#include "phone_reply.h"
#include "transport_resend.h"

#include "zep/sip_stack/message.h"

namespace zep {
namespace {

// In these states a call that the peer resumes comes back to the handset.
bool takes_call_back(const line& ln) {
    const line_state state = ln.nm_state;
    return state == LS_HOLDING || state == LS_IDLE || state == LS_DIAL || state == LS_CALL_END;
}

// Answers the offer, or makes one when the re-INVITE has none. A refusal leaves the call as it was.
int renegotiate(call& c, sdp_ptr offer) {
    sdp_ptr local = offer ? call_create_local_sdp(c, *offer) : line_create_sdp_with_call(c);
    if (!local) {
        LOG_TEXT("create local sdp error!");
        return SIP_606_NOT_ACCEPTABLE;
    }
    c.pst_local_sdp = std::move(local);
    if (!offer)
        c.i_sdp_flag = false;
    // The address of a hold is of no use; the last real one serves if the call is resumed without any.
    if (!offer || !sdp_is_hold(*offer))
        c.pst_remote_sdp = std::move(offer);
    return 0;
}

// Without an offer, the media is renewed when the ACK brings the answer.
int renew_media(call& c) {
    if (!c.pst_remote_sdp)
        return 0;
    phone_disable_media(c);
    if (!is_t38(c.parent, *c.pst_remote_sdp)) {
        phone_init_media(c, from_sdp::local);
        return 0;
    }
    if (const int result = phone_switch_to_t38(c, T38_PEER_OFFERED))
        return result == T38_NO_MEDIA ? SIP_606_NOT_ACCEPTABLE : SIP_FORBIDDEN;
    line_ui_cmd(c.parent, "T38");
    return 0;
}

int resume_or_refresh(call& c) {
    line& ln = c.parent;
    const line_state state = ln.nm_state;
    LOG_VALUES("nm_state=%d", state);
    const bool resumed = line_is_held(ln) || takes_call_back(ln);
    if (!resumed && state != LS_CONNECTED) {
        // As in a conference: the peer may move, but whether it is heard is not for it to say.
        if (c.pst_remote_sdp)
            phone_init_media(c, from_sdp::local, MG_CHANNEL_OFF);
        return 0;
    }
    if (const int status = renew_media(c))
        return status;
    if (resumed)
        line_change_state(ln, LNE_RETRIEVE);
    if (state == LS_CONNECTED || state == LS_DIAL)
        line_change_state(ln, LNE_REFRESH);
    return 0;
}

// A pending call leaves the list only for an event that its line will take.
int apply_to_line(call& c, bool hold) {
    line& ln = c.parent;
    if (ln.pst_current_call != &c) {
        LOG_TEXT("have pending call");
        if (hold ? ln.nm_state != LS_HOLDING : !takes_call_back(ln))
            return 0;
        klist_remove(ln.st_pending_calls, c);
        ln.pst_current_call = &c;
        c.i_mode = CALL_MODE_NORMAL;
    }
    if (!hold)
        return resume_or_refresh(c);
    LOG_TEXT("SDP has hold message");
    line_change_state(ln, LNE_HELD);
    return 0;
}

int accept_reinvite(call& c, osip_transaction_t& transaction, const osip_message_t& invite) {
    sdp_ptr offer = get_sdp(invite);
    if (!offer && has_sdp(invite))
        return SIP_BAD_REQUEST;
    call_reply(c, transaction, SIP_TRYING);
    get_p_asserted_identity(invite, c);

    const bool hold = offer && sdp_is_hold(*offer);
    if (const int status = renegotiate(c, std::move(offer)))
        return status;
    if (const int status = apply_to_line(c, hold))
        return status;

    const bool is_link_test = options.gi_link_test && !has_sdp(invite);
    call_reply(c, transaction, SIP_OK, is_link_test ? nullptr : c.pst_local_sdp.get());
    transport_keep_invite(app_of(c), invite);
    return 0;
}

} // namespace

int reinvite_process(call& c, osip_transaction_t& transaction, const osip_message_t& invite) {
    line& ln = c.parent;
    // A second INVITE must not answer a call that is still ringing.
    if (!c.i_answered || (ln.pst_current_call && ln.pst_current_call != &c)) {
        LOG_TEXT("can not reinvite pending call!");
        return SIP_FORBIDDEN;
    }
    // A peer that goes on with the call has had our 200, even if its ACK was lost.
    call_ack_received(c);
    get_remote_party_outband_dtmf_type(invite, c);
    const int status = accept_reinvite(c, transaction, invite);
    if (status != 0 && ln.pst_current_call == &c)
        line_change_state(ln, LNE_RETRIEVE_FAIL);
    return status;
}

} // namespace zep
