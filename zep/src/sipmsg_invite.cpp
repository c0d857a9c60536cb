#include "sipmsg_request.h"

#include "app.h"
#include "log.h"
#include "sipmsg_parts.h"

#include "board/text.h"

#include <utility>

namespace zep {
namespace {

alias* calling_account(const line& ln) {
    if (ln.pst_alias)
        return ln.pst_alias;
    if (alias* registered = get_registered_alias(ln.parent))
        return registered;
    return options.gi_p2p ? klist_first(ln.parent.st_aliases) : nullptr;
}

contact& calling_identity(const line& ln, const alias& account) {
    const call* current = ln.pst_current_call;
    return current && current->pst_contact ? *current->pst_contact : *klist_first(account.st_contacts);
}

// The GSM caller then takes the identity's place in From and Contact.
bool forwards_caller_id(const line& ln) {
    return !ln.s_rpid.empty() && options.gi_cid_fw_mode;
}

// `address` with the target's port, unless it has one of its own.
std::string with_port_of(const osip_uri_t& target, std::string_view address) {
    if (address.find(':') != std::string_view::npos)
        return std::string(address);
    return target.port ? strformat("%s:%s", address, target.port)
                       : strformat("%s:%d", address, sip_default_port);
}

// The target without its name, parameters and headers.
address_ptr bare_address(const osip_uri_t& target) {
    auto address = make_record<osip_to_t>();
    set_record(address->url, clone_of(&target));
    if (address->url) {
        osip_uri_param_freelist(&address->url->url_params);
        osip_uri_header_freelist(&address->url->url_headers);
    }
    return address;
}

void set_invite_uri(osip_message_t& invite, const osip_uri_t& target, const alias& account) {
    const std::string text =
        sip_uri(uri_user(&target), target.host ? with_port_of(target, target.host) : account.s_proxy);
    LOG_VALUES("Request-url:%s", text);
    set_request_uri(invite, text);
    add_udp_transport(invite);
}

std::string caller_address(const line& ln, const alias& account, const contact& identity,
                           std::string_view user, const osip_uri_t& target, bool anonymous) {
    const std::string domain_and_port = with_port_of(target, domain_of(account));
    if (forwards_caller_id(ln))
        return strformat("%s <%s>", quoted_name(ln.s_rpid), sip_uri(ln.s_rpid, domain_and_port));
    if (anonymous)
        return strformat(
            "Anonymous <%s>",
            sip_uri(options.gi_pmode == PMODE_STAR_REGISTER ? user : "anonymous", domain_of(account)));
    const std::string uri = sip_uri(user, domain_and_port) + ";user=phone";
    return identity.s_display_name.empty() ? uri
                                           : strformat("%s <%s>", quoted_name(identity.s_display_name), uri);
}

// A URI's headers are held unescaped, so the value may be anything that the transferor chose.
void add_replaces_of(osip_message_t& invite, const osip_uri_t& target) {
    for (const auto& header : list_view<osip_uri_header_t>(target.url_headers))
        if (board::iequals(board::view(header.gname), "replaces") && header.gvalue)
            return message_add_header(invite, header.gname, board::without_controls(header.gvalue));
}

} // namespace

message_ptr build_invite_msg(phone& ph, line& ln, const osip_to_t& target, const osip_call_id_t* call_id,
                             const osip_from_t* from, bool anonymous) {
    // An INVITE that is sent again has its From, and must not use up what another line has set meanwhile.
    const auto one_shot_user = from ? std::nullopt : std::exchange(ph.gs_dial_digits, std::nullopt);
    const alias* account = calling_account(ln);
    if (!account) {
        LOG_TEXT("alias not found!");
        return nullptr;
    }
    // A URI of another scheme, such as tel:, has neither user nor host, and cannot be called.
    if (!target.url || (!target.url->username && !target.url->host)) {
        LOG_FAILED();
        return nullptr;
    }
    contact& identity = calling_identity(ln, *account);
    const std::string user = one_shot_user.value_or(identity.s_dial_digits);

    auto invite = start_request(ph, "INVITE");
    set_invite_uri(*invite, *target.url, *account);
    set_record(invite->to, bare_address(*target.url));
    if (from) {
        set_record(invite->from, clone_of(from));
    } else {
        const std::string caller = caller_address(ln, *account, identity, user, *target.url, anonymous);
        LOG_VALUES("%s", caller);
        set_from(*invite, caller, osip_call_id_new_random());
    }
    if (call_id)
        set_record(invite->call_id, clone_of(call_id));
    else
        set_own_call_id(*invite, ph, osip_call_id_new_random());
    set_cseq(*invite, next_cseq(identity.i_call_cseq));
    add_own_contact(*invite, ph, forwards_caller_id(ln) ? ln.s_rpid : user);

    add_replaces_of(*invite, *target.url);
    add_standard_headers(*invite, ph);
    if (!ln.s_rpid.empty())
        add_remote_party_id(
            *invite, strformat("%s <%s>", quoted_name(ln.s_rpid), sip_uri(ln.s_rpid, domain_of(*account))));
    add_mac_header(*invite);
    osip_message_set_allow(invite.get(), allowed_methods);
    set_route_by_alias(*invite, account);
    return finish_request(std::move(invite));
}

message_ptr build_cancel_msg(phone& ph, const call& cl) {
    if (!cl.pst_invite_transaction) {
        LOG_TEXT("invite transaction is null!");
        return nullptr;
    }
    const osip_message_t* invite = cl.pst_invite_transaction->orig_request;
    if (!invite)
        invite = cl.pst_invite_request.get();
    if (!invite) {
        LOG_TEXT("Cannot find orig sip msg!");
        return nullptr;
    }

    auto cancel = start_request_like(ph, "CANCEL", *invite);
    // It shares the INVITE's branch (RFC 3261, 9.1).
    list_take<osip_via_t>(cancel->vias, 0);
    if (!list_append(cancel->vias, clone_of(message_vias(*invite).first()))) {
        LOG_TEXT("something wrong!");
        return nullptr;
    }
    set_cseq(*cancel, message_cseq(*invite));
    add_standard_headers(*cancel, ph);
    return finish_request(std::move(cancel));
}

} // namespace zep
