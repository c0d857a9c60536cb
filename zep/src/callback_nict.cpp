#include "alias_requests.h"
#include "app.h"
#include "call_request.h"
#include "callback_account.h"
#include "contact_search.h"
#include "ct_session.h"
#include "log.h"
#include "phone_search.h"
#include "phone_trans.h"
#include "sipmsg_request.h"

#include "board/text.h"
#include "zep/sip_stack/message.h"

namespace zep {
namespace {

constexpr int least_refresh_delay_ms = 1000;

// A SUBSCRIBE is tried again a step later after each failure, and in the end once an hour.
constexpr int subscribe_backoff_step_ms = 10'000;
constexpr int max_subscribe_failures = 30;
constexpr int long_subscribe_retry_ms = 3'600'000;

std::string_view port_or_default(std::string_view port) {
    return port.empty() ? "5060" : port;
}

// Our own binding is told from the user's other ones by its port.
std::optional<std::string_view> expires_of_own_contact(const phone& ph, const osip_message_t& answer) {
    const auto own_port = port_or_default(board::cut(ph.s_advertised_address, ':').tail.value_or(""));
    for (const auto& binding : message_contacts(answer))
        if (port_or_default(uri_port(address_uri(&binding))) == own_port)
            return address_param(&binding, "expires");
    return std::nullopt;
}

void subscribe_after(alias& account, int delay_ms) {
    ktimer_restart(timers_of(account), delay_ms, alias_subscriber_timer, account);
}

// The account that an answer to a SUBSCRIBE is for, with the answer's tag noted for its next one.
alias* take_subscribe_answer(phone& ph, const osip_transaction_t& transaction, const osip_message_t& answer) {
    alias* account = phone_search_alias_by_sub_trans(ph, transaction);
    if (account && !message_to_tag(answer).empty())
        account->s_subscribe_tag = message_to_tag(answer);
    return account;
}

void subscribe_accepted(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    alias* account = take_subscribe_answer(ph, transaction, answer);
    if (!account)
        return;
    if (const int granted = get_expires_in_response(ph, answer, account->i_subscribe_expires); granted > 0)
        account->i_subscribe_expires = granted;
    account->i_subscribe_failures = 0;
    subscribe_after(*account, refresh_delay_ms(account->i_subscribe_expires));
    phone_trans_release(ph, transaction);
}

void subscribe_refused(phone& ph, const osip_transaction_t& transaction, const osip_message_t& answer) {
    alias* account = take_subscribe_answer(ph, transaction, answer);
    if (!account)
        return;
    if (is_challenge(answer.status_code))
        build_subscribe_msg_with_auth(*transaction.orig_request, answer, *account);
    // The server has forgotten the subscription, and will know its tag no better next time.
    else if (answer.status_code == SIP_CALL_TRANSACTION_DOES_NOT_EXIST)
        account->s_subscribe_tag.clear();
}

// An account notes only its latest BYE, but several of its calls may end at once.
void bye_challenged(phone& ph, const osip_transaction_t& transaction, const osip_message_t& answer) {
    const osip_message_t& bye = *transaction.orig_request;
    alias* account = phone_search_alias_by_bye_transaction(ph, transaction);
    if (!account)
        account = get_alias_by_dial_digits(ph, get_username_from_msg(bye));
    if (account)
        build_bye_msg_with_auth(bye, answer, *account);
}

// The call of an answer in a dialog, also one that only a transfer holds; null outside a dialog.
call* call_of_answer(const phone& ph, const osip_message_t& answer) {
    if (call* found = phone_search_call_by_dialog_uac(ph, answer))
        return found;
    const ct_session* session = phone_search_ct_session_by_dialog_uac(ph, answer);
    for (call* each :
         {session ? session->pst_first_call : nullptr, session ? session->pst_second_call : nullptr})
        if (each && call_dialog_uac_cmp(*each, answer))
            return each;
    return nullptr;
}

// The identity that sent a request: that of its call, else the one its From names.
contact* sender_of(const phone& ph, const osip_message_t& request, const call* cl) {
    if (cl && cl->pst_contact)
        return cl->pst_contact;
    const alias* account =
        cl ? call_get_alias(*cl) : get_alias_by_dial_digits(ph, get_username_from_msg(request));
    if (!account)
        return nullptr;
    if (contact* named = get_contact_from_msg(request, *account))
        return named;
    return account->pst_current_contact ? account->pst_current_contact : klist_first(account->st_contacts);
}

// A text, a message status, a key or a keep-alive is lost unless it goes again with credentials. True when
// it has gone.
bool request_challenged(phone& ph, const osip_transaction_t& transaction, const osip_message_t& answer) {
    const osip_message_t& request = *transaction.orig_request;
    call* cl = call_of_answer(ph, answer);
    contact* identity = sender_of(ph, request, cl);
    return identity && build_request_msg_with_auth(request, answer, *identity, cl) == 0;
}

// The channel has handed the text on as sent, so the log is the one place to tell.
void message_failed(const osip_message_t& request, int status) {
    LOG_TEXT(RED("MESSAGE to %s failed: %d"), message_request_user(request), status);
}

void bye_accepted(const phone& ph, const osip_transaction_t& transaction) {
    if (alias* account = phone_search_alias_by_bye_transaction(ph, transaction))
        account->pst_bye_transaction = nullptr;
}

} // namespace

void nict_status_2xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    const std::string_view method = message_cseq_method(answer);
    if (method == "REGISTER" && answer.status_code == SIP_OK)
        register_accepted(ph, transaction, answer);
    else if (method == "SUBSCRIBE" && answer.status_code == SIP_OK)
        subscribe_accepted(ph, transaction, answer);
    else if (method == "BYE")
        bye_accepted(ph, transaction);
    else if (method == "REFER")
        refer_response_received(ph, transaction, answer);
}

void nict_status_4xx_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    const std::string_view method = message_cseq_method(answer);
    if (method == "REGISTER")
        register_refused(ph, transaction, answer);
    else if (method == "SUBSCRIBE")
        subscribe_refused(ph, transaction, answer);
    else if (method == "BYE" && is_challenge(answer.status_code))
        bye_challenged(ph, transaction, answer);
    else if (method == "REFER")
        refer_response_received(ph, transaction, answer);
    else if (method == "MESSAGE" || method == "NOTIFY" || method == "INFO" || method == "OPTIONS") {
        const bool sent_again =
            is_challenge(answer.status_code) && request_challenged(ph, transaction, answer);
        if (method == "MESSAGE" && !sent_again)
            message_failed(*transaction.orig_request, answer.status_code);
    }
}

void nict_status_err_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& answer) {
    const std::string_view method = message_cseq_method(answer);
    if (method == "REFER")
        refer_response_received(ph, transaction, answer);
    else if (method == "MESSAGE")
        message_failed(*transaction.orig_request, answer.status_code);
}

void message_ended(const osip_transaction_t& transaction) {
    if (message_status(transaction.last_response) < SIP_OK)
        message_failed(*transaction.orig_request, 0);
}

void subscribe_ended(phone& ph, const osip_transaction_t& transaction) {
    alias* account = phone_search_alias_by_sub_trans(ph, transaction);
    if (!account)
        return;
    int& failures = account->i_subscribe_failures;
    const int status = message_status(transaction.last_response);
    // The server does not offer it, so we ask no more.
    if (status == SIP_FORBIDDEN || status == SIP_METHOD_NOT_ALLOWED) {
        failures = 0;
        return;
    }
    failures = std::min(failures + 1, max_subscribe_failures);
    const int delay =
        failures < max_subscribe_failures ? failures * subscribe_backoff_step_ms : long_subscribe_retry_ms;
    LOG_VALUES("l_timeout=%d", delay);
    subscribe_after(*account, delay);
}

int get_expires_in_response(const phone& ph, const osip_message_t& answer, int requested) {
    auto text = message_header(answer, "expires");
    if (!text)
        text = expires_of_own_contact(ph, answer);
    if (!text)
        return -1;
    LOG_VALUES("expires: %s", *text);
    const int granted = board::to_int(*text);
    return options.gi_exp_mode ? std::min(granted, requested) : granted;
}

int refresh_delay_ms(int expires, int percent) {
    return std::max(board::seconds_to_ms(expires) / 100 * percent, least_refresh_delay_ms);
}

} // namespace zep
