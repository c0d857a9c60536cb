// The user-agent operations that name a target: placing, redirecting and transferring calls.

#include "app.h"
#include "call_headers.h"
#include "call_request.h"
#include "call_sdp.h"
#include "line_calls.h"
#include "log.h"
#include "phone_media.h"
#include "phone_ua.h"
#include "sipmsg.h"
#include "sipmsg_request.h"

#include "board/text.h"

namespace zep {
namespace {

struct caller {
    alias* account = nullptr;
    contact* identity = nullptr;
};

// "#2555" dials 555 from the second account or identity, and "#0555" from the account before it. Gives that
// one's index from 0; none for a "#" that names nothing.
std::optional<int> take_selector(std::string_view& number) {
    if (!board::consume_prefix(number, "#"))
        return 0;
    if (number.empty())
        return std::nullopt;
    const int index = number.front() - '1';
    number.remove_prefix(1);
    return index;
}

alias* get_alias_by_id(const group& grp, std::optional<int> index) {
    return index ? alias_of_front_end_number(grp, *index + 1) : nullptr;
}

caller with_first_identity(alias* account) {
    return {account, account ? klist_first(account->st_contacts) : nullptr};
}

// Without an identity when the one that the number asks for cannot be used.
caller choose_caller(const group& grp, std::string_view& number) {
    const bool selectable = options.gi_p2p != P2P_FALLBACK;
    if (selectable && options.gi_mul_svr) {
        alias* account = get_alias_by_id(grp, take_selector(number));
        return with_first_identity(account && alias_is_registered(*account) ? account : nullptr);
    }
    alias* account = get_registered_alias(grp);
    if (selectable && options.gi_mul_num && account) {
        LOG_VALUES("contact=%s", number);
        const std::optional<int> index = take_selector(number);
        return {account, index ? alias_get_contact_by_id(*account, *index) : nullptr};
    }
    return with_first_identity(account);
}

// A URI with a user stands as it is. Anything else is a number, to be called at `host`.
address_ptr parse_target(std::string_view text, std::string_view host) {
    address_ptr target = parse_as<osip_to_t>(text);
    if (!target)
        target = parse_as<osip_to_t>(strformat("sip:%s", text));
    if (!address_user(target.get()).empty()) {
        LOG_VALUES("user = %s", address_user(target.get()));
        LOG_VALUES("host = %s", address_host(target.get()));
        return target;
    }
    LOG_TEXT("no host");
    const bool is_uri = text.find("sip:") != std::string_view::npos;
    const std::string_view number = is_uri ? address_host(target.get()) : text;
    target = number.empty() ? nullptr : parse_as<osip_to_t>("<" + sip_uri(number, host) + ">");
    if (!target)
        LOG_TEXT("contact error!");
    return target;
}

// Opens the call's media and sends the INVITE with an offer for it.
int offer_call(call& c, message_ptr invite, sdp_ptr (*make_offer)(const call&)) {
    if (!invite) {
        LOG_TEXT("build invite message error!");
        return -1;
    }
    get_vos_key(*invite, c);
    if (phone_open_media(c) != 0) {
        LOG_TEXT("open media error!");
        return -1;
    }
    c.pst_local_sdp = make_offer(c);
    if (!c.pst_local_sdp) {
        LOG_TEXT("create local sdp error!");
        return -1;
    }
    message_set_body(*invite, sdp_content_type, to_text(c.pst_local_sdp.get()));
    return call_send_invite(c, std::move(invite));
}

} // namespace

int phone_invite(line& ln, std::string_view number) {
    phone& ph = phone_of(ln);
    ph.gi_set_ptime = options.gi_ptime;
    const bool anonymous = board::consume_prefix(number, "_");
    const caller from = choose_caller(ln.parent, number);
    if (!from.identity) {
        LOG_TEXT("Alias not found!");
        return INVITE_NOT_REGISTERED;
    }
    from.account->pst_current_contact = from.identity;
    ln.pst_alias = from.account;
    ln.s_dialled_number = std::string(board::trim(number));
    const address_ptr target = parse_target(ln.s_dialled_number, from.account->s_proxy);
    if (!target)
        return -1;

    set_current_call_aside(ln);
    call& c = call_create(ln);
    ln.pst_current_call = &c;
    call_set_identity(c, *from.account, from.identity);
    if (offer_call(c, build_invite_msg(ph, ln, *target, nullptr, nullptr, anonymous), line_create_sdp) != 0) {
        call_destroy(c);
        return -1;
    }
    return 0;
}

int phone_redirect(call& c, const osip_contact_t& contact) {
    const address_ptr target = parse_target(to_text(contact.url), c.pst_alias->s_proxy);
    if (!target)
        return -1;
    c.pst_dialog.reset();
    c.pst_remote_sdp.reset();
    c.pst_authorization.reset();
    c.pst_proxy_authorization.reset();
    c.i_auth_attempts = 0;
    // With the same From, an anonymous call stays anonymous and a forwarded caller id stays with it.
    const osip_from_t* from = c.pst_invite_request->from;
    return offer_call(c, build_invite_msg(phone_of(c), c.parent, *target, nullptr, from, false),
                      line_create_sdp);
}

int phone_transfer_invite(call& referred, std::string_view refer_to) {
    line& ln = referred.parent;
    phone& ph = phone_of(ln);
    alias* account = call_get_alias(referred);
    if (!account)
        return -1;
    const address_ptr target =
        parse_target(refer_to, ph.s_registrar.empty() ? account->s_proxy : ph.s_registrar);
    if (!target)
        return -1;

    call& c = call_create(ln);
    call_set_identity(c, *account,
                      referred.pst_contact ? referred.pst_contact : account->pst_current_contact);
    message_ptr invite = build_invite_msg(ph, ln, *target, nullptr, nullptr, false);
    if (offer_call(c, std::move(invite), line_create_sdp_with_call) != 0) {
        call_destroy(c);
        return -1;
    }
    phone_disable_media(referred);
    ct_session_create(CT_KIND_TRANSFEREE, referred, &c);
    return 0;
}

int phone_refer(call& c, std::string_view target, std::string_view replaces, std::string_view host) {
    if (channel_picks_identity())
        take_selector(target);
    const alias* account = call_get_alias(c);
    const address_ptr refer_to = account ? parse_target(board::trim(target), account->s_proxy) : nullptr;
    if (!refer_to)
        return -1;
    LOG_VALUES("url=%s", to_text(refer_to->url));
    message_ptr refer = build_refer_msg(phone_of(c), c, *refer_to, replaces,
                                        host.empty() ? std::nullopt : std::optional(host));
    if (!refer) {
        LOG_TEXT("build refer message error!");
        return -1;
    }
    call_add_saved_credentials(c, *refer);
    return phone_send_request(phone_of(c), std::move(refer)) ? 0 : -1;
}

} // namespace zep
