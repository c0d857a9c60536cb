#pragma once

#include "phone.h"

// From a transaction or a message to its owner: the first match in the whole tree, or null.

namespace zep {

// For a condition of the caller's own: match(account, keys...).
template <class Match, class... Keys>
alias* phone_search_alias(const phone& ph, Match match, const Keys&... keys) {
    for (const group& grp : ph.st_groups)
        if (alias* account = klist_search(grp.st_aliases, match, keys...))
            return account;
    return nullptr;
}

// The first account that has an identity with these digits.
inline alias* get_alias_by_dial_digits(const phone& ph, std::string_view dial_digits) {
    return phone_search_alias(ph, alias_search_by_dial_digits, dial_digits);
}

// The line whose current call was started by this transaction.
line* phone_search_line_by_transaction(const phone& ph, const osip_transaction_t& transaction);

// By the REGISTER of one of its identities, and by its own three transactions.
alias* phone_search_alias_by_transaction(const phone& ph, const osip_transaction_t& transaction);
alias* phone_search_alias_by_inv_transaction(const phone& ph, const osip_transaction_t& transaction);
alias* phone_search_alias_by_sub_trans(const phone& ph, const osip_transaction_t& transaction);
alias* phone_search_alias_by_bye_transaction(const phone& ph, const osip_transaction_t& transaction);

call* phone_search_call_by_inv_trans(const phone& ph, const osip_transaction_t& transaction);
call* phone_search_call_by_reinv_trans(const phone& ph, const osip_transaction_t& transaction);

// Among current and pending calls; not those that only a transfer holds.
call* phone_search_call_by_dialog_uas(const phone& ph, const osip_message_t& request);
call* phone_search_call_by_dialog_uac(const phone& ph, const osip_message_t& response);

ct_session* phone_search_ct_session_by_transaction(const phone& ph, const osip_transaction_t& transaction);
ct_session* phone_search_ct_session_by_dialog_uac(const phone& ph, const osip_message_t& response);
ct_session* phone_search_ct_session_by_dialog_uas(const phone& ph, const osip_message_t& request);
ct_session* phone_search_ct_session_by_call(const phone& ph, const call& c);

} // namespace zep
