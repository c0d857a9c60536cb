#pragma once

#include "contact.h"

#include "zep/sip_stack/offer_answer.h"

namespace zep {

struct group;

enum account_state { ACCOUNT_UNREGISTERED = 0, ACCOUNT_REGISTERED = 1, ACCOUNT_UNREGISTERING = 3 };

// The values of the setting that says when an account's calls are forwarded.
enum forward_type : int {
    FORWARD_NEVER = 0,
    FORWARD_ALWAYS = 1,
    FORWARD_BUSY = 2,
    FORWARD_NO_ANSWER = 3,
    FORWARD_BUSY_OR_NO_ANSWER = 4,
};

// A SIP account. It has one to four identities.
struct alias : obj_header<group> {
    using obj_header::obj_header;

    int i_id = 0;
    klist<contact> st_contacts;
    contact* pst_current_contact = nullptr; // of the call or message being made

    // Addresses are "host" or "host:port", and empty when not configured.
    std::string s_server;
    std::string s_proxy;
    std::string s_home_domain;
    std::string s_outbound_proxy;
    std::string s_trunk_gw; // dotted; requests from anywhere else are refused

    forward_type i_forward_type = FORWARD_NEVER;
    std::string s_forward_number;
    bool i_call_wait = false;
    codec_context pst_codec_ctx; // only with the option "alias-codec"

    // Registration. Expiries are seconds.
    account_state i_state = ACCOUNT_UNREGISTERED;
    int real_expires = 0;         // in use; 0 marks a static account, which never registers
    int register_expires = 0;     // asked for by the next REGISTER
    int i_min_expires = 0;        // learnt from a 423
    bool i_expiry_raised = false; // by a 423, since the last successful registration
    bool i_rsip_sent = false;

    // The subscription to message summaries.
    int i_subscribe_expires = 0;
    int i_subscribe_failures = 0;
    std::string s_subscribe_tag;
    std::string s_subscribe_local_tag;

    osip_transaction_t* pst_subscribe_transaction = nullptr;
    osip_transaction_t* pst_bye_transaction = nullptr;
    osip_transaction_t* pst_invite_transaction = nullptr;
};

// Predicates for klist_search.
bool alias_is_registered(const alias& account);
bool alias_is_static(const alias& account);
bool alias_search_by_dial_digits(const alias& account, std::string_view dial_digits);
bool alias_gw_prefix_cmp(const alias& account, std::string_view number);
bool alias_forward_cmp(const alias& account, std::string_view dial_digits);
bool alias_id_cmp(const alias& account, int id);
bool alias_transaction_cmp(const alias& account, const osip_transaction_t* transaction);
bool alias_inv_transaction_cmp(const alias& account, const osip_transaction_t* transaction);
bool alias_subtrans_cmp(const alias& account, const osip_transaction_t* transaction);
bool alias_bye_transaction_cmp(const alias& account, const osip_transaction_t* transaction);

contact* alias_get_contact_by_id(const alias& account, int index);

// The number by which a front end with several accounts knows this one in calls and messages.
inline int alias_front_end_number(const alias& account) {
    return account.i_id - 1;
}

// With the option "alias-codec", builds the account's own codec list.
void alias_media_init(alias& account);

} // namespace zep
