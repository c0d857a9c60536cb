#include "call_request.h"

#include "app.h"
#include "contact_search.h"
#include "log.h"
#include "sipmsg.h"
#include "sipmsg_auth.h"
#include "sipmsg_request.h"

namespace zep {
namespace {

void set_replaces_header(const osip_message_t& request, osip_message_t& message) {
    if (const auto replaces = message_header(request, "Replaces"))
        message_add_header(message, "Replaces", *replaces);
}

// It goes to the account's proxy, the one host that is meant to see its credentials.
message_ptr rebuild_invite(call& c, const alias& account, const osip_message_t& challenged) {
    const address_ptr target =
        account.s_proxy.empty()
            ? clone_of(challenged.to)
            : parse_as<osip_to_t>("<" + sip_uri(address_user(challenged.to), account.s_proxy) + ">");
    if (!target) {
        LOG_TEXT("contact error!");
        return nullptr;
    }
    message_ptr invite =
        build_invite_msg(phone_of(c), c.parent, *target, challenged.call_id, challenged.from, false);
    if (!invite) {
        LOG_TEXT("build invite msg error!");
        return nullptr;
    }
    set_replaces_header(challenged, *invite);
    // The challenge has ended any early dialog.
    c.pst_dialog.reset();
    return invite;
}

int add_credentials(call& c, const alias& account, osip_message_t& request, const osip_message_t& challenge) {
    // The From of an anonymous call names no identity.
    contact* identity = get_contact_from_msg(challenge, account);
    if (!identity)
        identity = c.pst_contact;
    if (!identity) {
        LOG_TEXT("can not get contact");
        return -1;
    }
    const auto* proxy = message_proxy_challenges(challenge).first();
    const auto* www = message_www_challenges(challenge).first();
    if (proxy && add_proxy_auth(request, &c, *identity, proxy) != 0) {
        LOG_TEXT("add proxy auth error!");
        return -1;
    }
    if (!proxy && www && add_www_auth(request, &c, *identity, www) != 0) {
        LOG_TEXT("add www auth error!");
        return -1;
    }
    return 0;
}

} // namespace

alias* call_get_alias(const call& c) {
    const line& ln = c.parent;
    if (c.pst_alias)
        return c.pst_alias;
    return ln.pst_alias ? ln.pst_alias : get_registered_alias(ln.parent);
}

void call_add_saved_credentials(const call& c, osip_message_t& request) {
    if (options.gi_auth_mode == 0)
        return;
    if (c.pst_proxy_authorization)
        list_append(request.proxy_authorizations, clone_of(c.pst_proxy_authorization.get()));
    else
        list_append(request.authorizations, clone_of(c.pst_authorization.get()));
}

int call_send_invite(call& c, message_ptr invite) {
    if (!c.i_reinvite_pending)
        c.pst_invite_request = clone_of(invite.get());
    osip_transaction_t* transaction = phone_send_request(phone_of(c), std::move(invite));
    if (!transaction)
        return -1;
    if (alias* account = call_get_alias(c))
        account->pst_invite_transaction = transaction;
    osip_transaction_t*& slot = c.i_reinvite_pending ? c.pst_reinvite_transaction : c.pst_invite_transaction;
    if (slot)
        phone_of(c).pst_osip.abandon(*slot);
    slot = transaction;
    // Nobody waits for a re-INVITE to ring, so a provisional answer must not keep it open for ever.
    if (c.i_reinvite_pending)
        phone_of(c).pst_osip.abandon(*transaction);
    return 0;
}

int call_send_bye(call& c) {
    message_ptr bye = build_bye_msg(phone_of(c), c);
    if (!bye) {
        LOG_TEXT("build bye msg error!");
        return -1;
    }
    call_add_saved_credentials(c, *bye);
    osip_transaction_t* transaction = phone_send_request(phone_of(c), std::move(bye));
    if (alias* account = call_get_alias(c))
        account->pst_bye_transaction = transaction;
    return transaction ? 0 : -1;
}

int call_answer_challenge(call& c, const osip_message_t& challenged, const osip_message_t& challenge) {
    alias* account = call_get_alias(c);
    if (!account) {
        LOG_TEXT("No alias found!");
        return -1;
    }
    message_ptr request = c.i_reinvite_pending ? build_reinvite_msg2(phone_of(c), c, *account)
                                               : rebuild_invite(c, *account, challenged);
    const auto offer = message_body(challenged);
    if (!request || !offer)
        return -1;
    message_set_body(*request, sdp_content_type, *offer);
    if (add_credentials(c, *account, *request, challenge) != 0)
        return -1;
    ++c.i_auth_attempts;
    return call_send_invite(c, std::move(request));
}

} // namespace zep
