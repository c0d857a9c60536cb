#include "sipmsg_request.h"

#include "app.h"
#include "contact_search.h"
#include "log.h"
#include "sipmsg_auth.h"
#include "sipmsg_parts.h"

namespace zep {
namespace {

// False once a wrong password has been tried often enough.
bool may_send_again(const osip_message_t& challenged) {
    if (message_resend_count(challenged) < max_credential_resends)
        return true;
    LOG_FAILED();
    return false;
}

// The challenged request again, as far as all three methods agree. It keeps its Routes, or the credentials
// would pass by the proxy that asked for them. Null once a wrong password has been tried often enough.
message_ptr start_again(const phone& ph, const osip_message_t& challenged) {
    if (!may_send_again(challenged))
        return nullptr;
    auto request = start_request_like(ph, message_method(challenged), challenged);
    message_set_resend_count(*request, message_resend_count(challenged) + 1);
    add_standard_headers(*request, ph);
    return request;
}

// All of the challenged request but its branch and its credentials, which the new one must not repeat.
message_ptr copy_again(const phone& ph, const osip_message_t& challenged) {
    if (!may_send_again(challenged))
        return nullptr;
    auto request = clone_of(&challenged);
    if (!request) {
        LOG_TEXT("sip msg init error!");
        return nullptr;
    }
    std::swap(request->vias, start_request(ph, message_method(challenged))->vias);
    while (list_take<osip_authorization_t>(request->authorizations, 0))
        ;
    while (list_take<osip_authorization_t>(request->proxy_authorizations, 0))
        ;
    message_set_resend_count(*request, message_resend_count(challenged) + 1);
    return request;
}

// The next number of the challenged request's sequence: that of the dialog, that of the identity's requests
// outside one, or for a dialog that has ended, the number after its own.
int next_cseq_after(const osip_message_t& challenged, contact& identity, call* cl) {
    if (cl && cl->pst_dialog)
        return next_cseq_in_step(*cl->pst_dialog, &identity);
    if (message_to_tag(challenged).empty())
        return next_cseq(identity.i_out_of_dialog_cseq);
    int number = message_cseq(challenged);
    return next_cseq(number);
}

int add_credentials(osip_message_t& request, const osip_message_t& response, const contact& identity) {
    const auto* www = message_www_challenges(response).first();
    const auto* proxy = message_proxy_challenges(response).first();
    LOG_VALUES("sip_www_authen=%d sip_proxy_authen=%d", www != nullptr, proxy != nullptr);
    if (proxy && add_proxy_auth2(request, identity, proxy) != 0) {
        LOG_TEXT("add proxy auth error!");
        return -1;
    }
    if (!proxy && www && add_www_auth2(request, identity, www) != 0) {
        LOG_TEXT("add www auth error!");
        return -1;
    }
    return 0;
}

osip_transaction_t* send_with_credentials(message_ptr request, const osip_message_t& response,
                                          contact& identity) {
    request = finish_request(std::move(request));
    if (!request || add_credentials(*request, response, identity) != 0)
        return nullptr;
    return phone_send_request(phone_of(identity), std::move(request));
}

} // namespace

int build_refer_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response,
                              contact* identity, call& cl) {
    if (!cl.pst_dialog) {
        LOG_TEXT("dialog is empty");
        return -1;
    }
    const phone& ph = phone_of(cl);
    auto refer = identity ? start_again(ph, challenged) : nullptr;
    if (!refer)
        return -1;
    set_cseq(*refer, next_cseq_for_refer_or_bye(cl));
    add_own_contact(*refer, ph, address_user(refer->from));
    for (const char* name : {"Refer-To", "Referred-By"})
        message_add_header(*refer, name, message_header(challenged, name).value_or(""));
    message_add_header(*refer, "Supported", "replaces");
    return send_with_credentials(std::move(refer), response, *identity) ? 0 : -1;
}

int build_bye_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response,
                            alias& account) {
    // The From of an anonymous call names no identity, nor does that of a call to a gateway number.
    contact* named = get_contact_from_msg(response, account);
    contact& identity = named ? *named : *account.pst_current_contact;
    account.pst_bye_transaction = nullptr;
    const phone& ph = phone_of(account);
    auto bye = start_again(ph, challenged);
    if (!bye)
        return -1;
    int number = message_cseq(challenged);
    set_cseq(*bye, next_cseq(number));
    add_own_contact(*bye, ph, address_user(bye->from));
    account.pst_bye_transaction = send_with_credentials(std::move(bye), response, identity);
    return account.pst_bye_transaction ? 0 : -1;
}

int build_subscribe_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response,
                                  alias& account) {
    const phone& ph = phone_of(account);
    auto subscribe = start_again(ph, challenged);
    if (!subscribe)
        return -1;
    contact& identity = *klist_first(account.st_contacts);
    set_cseq(*subscribe, next_cseq(identity.i_out_of_dialog_cseq));
    add_own_contact(*subscribe, ph, identity.s_dial_digits);
    add_subscription_headers(*subscribe, account, "message-summary");
    // On failure the account keeps the challenged transaction, whose end then counts as a failed attempt.
    osip_transaction_t* transaction = send_with_credentials(std::move(subscribe), response, identity);
    if (!transaction)
        return -1;
    account.pst_subscribe_transaction = transaction;
    return 0;
}

int build_request_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response,
                                contact& identity, call* cl) {
    auto request = copy_again(phone_of(identity), challenged);
    if (!request)
        return -1;
    set_cseq(*request, next_cseq_after(challenged, identity, cl));
    return send_with_credentials(std::move(request), response, identity) ? 0 : -1;
}

} // namespace zep
