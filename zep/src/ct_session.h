#pragma once

#include "call.h"

namespace zep {

struct phone;

enum ct_kind { CT_KIND_TRANSFEROR, CT_KIND_TRANSFEREE };

enum ct_state {
    CT_STATE_DONE = 1,
    CT_STATE_WAITING_REFER_RESPONSE = 2,
    CT_STATE_WAITING_NOTIFY = 3,
    CT_STATE_REMOTE_RINGING = 5,
    CT_STATE_CONNECTING = 6,
};

enum ct_event {
    CT_EV_REFER_SUCCESS,
    CT_EV_REFER_FAILED,
    CT_EV_REMOTE_RINGING,
    CT_EV_REMOTE_BUSY,
    CT_EV_REMOTE_ANSWER,
    CT_EV_FIRST_CALL_END,
    CT_EV_SECOND_CALL_END,
    CT_EV_NOTIFY_SUCCESS,
    CT_EV_NOTIFY_FAILED,
};

// One call transfer (RFC 5589), from either side. Only its own timer removes it, so it outlives any event
// that is posted to it; its calls may be gone at any time.
struct ct_session : obj_header<line> {
    using obj_header::obj_header;

    ct_kind i_kind = CT_KIND_TRANSFEROR;
    ct_state i_state = CT_STATE_DONE;
    call* pst_first_call = nullptr;  // the one that carries the REFER
    call* pst_second_call = nullptr; // transferor: the consultation, if any; transferee: to the target
};

// Follows the transfer that a REFER in `first` has just started.
ct_session& ct_session_create(ct_kind kind, call& first, call* second);

// A transfer whose outcome has not come by then counts as failed. At first that is as long as a call may
// ring.
void ct_session_give_up_after(ct_session& session, int delay_ms);

int ct_session_post_event(ct_session& session, ct_event event);

// The peer of one of its calls has hung up. Releases that call.
void ct_session_call_ended(ct_session& session, call& ended);

// The final answer to a REFER of ours.
void refer_response_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer);

// Predicates for klist_search: either call matches.
bool ct_session_cmp_trans(const ct_session& session, const osip_transaction_t* transaction);
bool ct_session_cmp_dialog_uac(const ct_session& session, const osip_message_t& response);
bool ct_session_cmp_dialog_uas(const ct_session& session, const osip_message_t& request);
bool ct_session_cmp_call(const ct_session& session, const call& c);

} // namespace zep
