#include "phone_search.h"

#include "line_search.h"
#include "log.h"

namespace zep {
namespace {

// The first thing that find(line) comes up with.
template <class Find>
auto search_lines(const phone& ph, Find find) -> std::invoke_result_t<Find, line&> {
    for (const group& grp : ph.st_groups)
        for (line& ln : grp.st_lines)
            if (auto* found = find(ln))
                return found;
    return nullptr;
}

template <class Match>
call* search_call(const phone& ph, Match match, const osip_message_t& message) {
    return search_lines(ph, [&](const line& ln) { return line_search_call(ln, match, message); });
}

template <class Match, class Key>
ct_session* search_session(const phone& ph, Match match, const Key& key) {
    return search_lines(ph,
                        [&](const line& ln) { return klist_search(ln.st_transfer_sessions, match, key); });
}

template <class Match>
alias* search_alias(const phone& ph, Match match, const osip_transaction_t& transaction) {
    alias* account = phone_search_alias(ph, match, &transaction);
    if (!account)
        LOG_TEXT("alias not found!");
    return account;
}

} // namespace

line* phone_search_line_by_transaction(const phone& ph, const osip_transaction_t& transaction) {
    return search_lines(ph,
                        [&](line& ln) { return line_search_trans_cmp(ln, &transaction) ? &ln : nullptr; });
}

alias* phone_search_alias_by_transaction(const phone& ph, const osip_transaction_t& transaction) {
    return search_alias(ph, alias_transaction_cmp, transaction);
}

alias* phone_search_alias_by_inv_transaction(const phone& ph, const osip_transaction_t& transaction) {
    return search_alias(ph, alias_inv_transaction_cmp, transaction);
}

alias* phone_search_alias_by_sub_trans(const phone& ph, const osip_transaction_t& transaction) {
    return search_alias(ph, alias_subtrans_cmp, transaction);
}

alias* phone_search_alias_by_bye_transaction(const phone& ph, const osip_transaction_t& transaction) {
    return search_alias(ph, alias_bye_transaction_cmp, transaction);
}

call* phone_search_call_by_inv_trans(const phone& ph, const osip_transaction_t& transaction) {
    return search_lines(ph, [&](const line& ln) {
        return klist_search(ln.st_calls, call_search_inv_trans_cmp, &transaction);
    });
}

call* phone_search_call_by_reinv_trans(const phone& ph, const osip_transaction_t& transaction) {
    return search_lines(ph, [&](const line& ln) {
        return klist_search(ln.st_calls, call_search_reinv_trans_cmp, &transaction);
    });
}

call* phone_search_call_by_dialog_uas(const phone& ph, const osip_message_t& request) {
    return search_call(ph, call_dialog_uas_cmp, request);
}

call* phone_search_call_by_dialog_uac(const phone& ph, const osip_message_t& response) {
    return search_call(ph, call_dialog_uac_cmp, response);
}

ct_session* phone_search_ct_session_by_transaction(const phone& ph, const osip_transaction_t& transaction) {
    return search_session(ph, ct_session_cmp_trans, &transaction);
}

ct_session* phone_search_ct_session_by_dialog_uac(const phone& ph, const osip_message_t& response) {
    return search_session(ph, ct_session_cmp_dialog_uac, response);
}

ct_session* phone_search_ct_session_by_dialog_uas(const phone& ph, const osip_message_t& request) {
    return search_session(ph, ct_session_cmp_dialog_uas, request);
}

ct_session* phone_search_ct_session_by_call(const phone& ph, const call& c) {
    return search_session(ph, ct_session_cmp_call, c);
}

} // namespace zep
