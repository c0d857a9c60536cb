#pragma once

#include "contact.h"
#include "mgcli.h"
#include "options.h"

#include <ctime>

namespace zep {

struct line;

// What a re-INVITE of ours asks for.
enum reinvite_kind { REINVITE_HOLD, REINVITE_RESUME, REINVITE_CONFERENCE, REINVITE_T38 };

// The role of a call in its line.
enum call_mode { CALL_MODE_NORMAL = 0, CALL_MODE_WAITING = 1, CALL_MODE_HELD = 2, CALL_MODE_CONF = 4 };

// One INVITE dialog of a line.
struct call : obj_header<line> {
    using obj_header::obj_header;

    alias* pst_alias = nullptr;
    contact* pst_contact = nullptr; // which counts the call in its i_call_count
    call_mode i_mode = CALL_MODE_NORMAL;
    bool i_incoming = false;
    bool i_answered = false;   // a 200 has been sent or received for its first INVITE
    bool i_peer_ended = false; // no BYE is owed any more, though the line may not know yet
    bool i_released = false;   // see call_destroy
    std::time_t i_start_time = 0;
    std::time_t i_end_time = 0;

    // SIP. The transactions are the stack's.
    dialog_ptr pst_dialog;
    osip_transaction_t* pst_invite_transaction = nullptr;
    osip_transaction_t* pst_reinvite_transaction = nullptr;
    message_ptr pst_invite_request; // as sent
    authorization_ptr pst_authorization;
    authorization_ptr pst_proxy_authorization;
    int i_auth_attempts = 0; // of the INVITE or re-INVITE under way
    int i_redirections = 0;
    int i_ack_cseq = 0;                            // 0: the dialog's local CSeq
    bool i_reinvite_pending = false;               // the INVITE under way is a re-INVITE
    reinvite_kind i_reinvite_kind = REINVITE_HOLD; // of the latest re-INVITE
    bool i_reinvite_refused = false;               // while the line learns that it has been refused

    // Who calls, as the INVITE says; empty when it does not.
    std::string s_rpid_name;
    std::string s_pai_user;
    std::string s_pai_name;
    std::string s_called_number; // in gateway mode, when it is not the identity's own

    // Media
    sdp_ptr pst_remote_sdp;
    sdp_ptr pst_local_sdp;
    sdp_ptr pst_voice_sdp;   // the local one to go back to, should our T.38 offer be declined
    bool i_sdp_flag = false; // the peer made the offer
    mg_session_id i_media_session;
    int i_media_channel = 0;
    bool i_early_media = false;
    bool i_t38_active = false; // a T.38 SDP is built, and the daemon not yet told
    int i_dtmf_payload_type = options.gi_dtmf_pt;
    int i_outband_dtmf_mode = 0; // the peer's wish; 0: the configured method
    int vos_key = 0;
};

// A new call of a line, as yet neither current nor pending.
call& call_create(line& ln);

// Gives a new call its account, and an identity if it has one.
void call_set_identity(call& c, alias& account, contact* identity);

// Releases a call without a word to its peer: takes it off its line and out of any transfer, closes its
// media and cancels its timers. It may be called any number of times, and the record stays readable until
// the loop turn ends.
void call_destroy(call& c);

// Predicates for klist_search.
bool call_contact_cmp(const call& c, const contact* identity);
bool call_search_inv_trans_cmp(const call& c, const osip_transaction_t* transaction);
bool call_search_reinv_trans_cmp(const call& c, const osip_transaction_t* transaction);
bool call_dialog_uas_cmp(const call& c, const osip_message_t& request);
bool call_dialog_uac_cmp(const call& c, const osip_message_t& response);

} // namespace zep
