#pragma once

#include "obj.h"

#include "zep/sip_stack/owners.h"

namespace zep {

struct alias;

// One user identity of an account. It registers on its own.
struct contact : obj_header<alias> {
    using obj_header::obj_header;

    int i_index = 0; // which of the four sets of settings describes it
    std::string s_dial_digits;
    std::string s_login;
    std::string s_password;
    std::string s_display_name;
    std::string s_gw_prefix; // a number that begins with it selects this identity

    std::string i_call_id_number; // of every request outside a dialog; made on first use
    int i_out_of_dialog_cseq = 1; // both counters are incremented before use
    int i_call_cseq = 1;
    int i_call_count = 0;

    bool i_reg_started = false;
    bool i_unregistering = false;
    int i_auth_attempts = 0; // since the last successful registration
    osip_transaction_t* pst_register_transaction = nullptr;
    address_ptr pst_challenged_from;
    challenge_ptr pst_www_challenge;
    challenge_ptr pst_proxy_challenge;
    authorization_ptr pst_authorization;
    authorization_ptr pst_proxy_authorization;
};

// The number by which a front end with several identities knows this one in calls and messages.
inline int contact_front_end_number(const contact& identity) {
    return identity.i_index + 1;
}

// Predicates for klist_search.
inline bool contact_cmp(const contact& identity, std::string_view dial_digits) {
    return identity.s_dial_digits == dial_digits;
}

inline bool contact_id_cmp(const contact& identity, int index) {
    return identity.i_index == index;
}

inline bool contact_gw_prefix_cmp(const contact& identity, std::string_view number) {
    return !identity.s_gw_prefix.empty() && number.starts_with(identity.s_gw_prefix);
}

inline bool contact_transaction_cmp(const contact& identity, const osip_transaction_t* transaction) {
    return identity.pst_register_transaction == transaction;
}

} // namespace zep
