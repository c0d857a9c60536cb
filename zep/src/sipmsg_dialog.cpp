#include "sipmsg_request.h"

#include "app.h"
#include "log.h"
#include "sipmsg_parts.h"

#include <utility>

namespace zep {
namespace {

// Everything that the dialog decides, and the standard headers. For `account`, see
// request_fill_request_uri_from_dialog.
message_ptr start_dialog_request(const phone& ph, std::string_view method, const osip_dialog_t& dialog,
                                 const alias* account = nullptr) {
    auto request = start_request(ph, method);
    if (request_fill_request_uri_from_dialog(account, *request, dialog) != 0 ||
        request_fill_route_from_dialog(*request, dialog) != 0)
        return nullptr;
    set_record(request->to, clone_of(dialog.remote_uri));
    set_record(request->from, clone_of(dialog.local_uri));
    set_record(request->call_id, parse_as<osip_call_id_t>(dialog.call_id));
    add_standard_headers(*request, ph);
    return request;
}

// The Contact names the user of the From, and the outbound proxy is that user's.
message_ptr finish_as_from_user(message_ptr request, const phone& ph) {
    add_own_contact(*request, ph, address_user(request->from));
    set_route(*request, ph);
    return finish_request(std::move(request));
}

contact& identity_of(const call& cl, const alias& account) {
    return cl.pst_contact ? *cl.pst_contact : *klist_first(account.st_contacts);
}

// A BYE or an ACK, both of which the option "ignore_contact" redirects.
message_ptr start_closing_request(const phone& ph, std::string_view method, const call& cl) {
    if (!cl.pst_dialog) {
        LOG_TEXT("dialog is null!");
        return nullptr;
    }
    const line& ln = cl.parent;
    const alias* account = ln.pst_alias ? ln.pst_alias : get_registered_alias(ln.parent);
    // A call can outlast its registration, and must still be ended.
    if (!account)
        account = cl.pst_alias;
    if (!account) {
        LOG_TEXT("alias not found!");
        return nullptr;
    }
    return start_dialog_request(ph, method, *cl.pst_dialog, account);
}

message_ptr build_reinvite(phone& ph, call& cl, alias& account, std::string_view presented_caller) {
    if (!cl.pst_dialog) {
        LOG_TEXT("dialog is empty");
        return nullptr;
    }
    auto invite = start_dialog_request(ph, "INVITE", *cl.pst_dialog);
    if (!invite)
        return nullptr;
    contact& identity = identity_of(cl, account);
    add_udp_transport(*invite);
    set_cseq(*invite, next_cseq_in_step(*cl.pst_dialog, &identity));
    // The blank does not reach the wire, where a URI may have none: the library's parser drops it.
    message_add_contact(
        *invite, strformat("<%s; transport=udp>", sip_uri(identity.s_dial_digits, ph.s_advertised_address)));
    if (!presented_caller.empty())
        add_remote_party_id(*invite, strformat("%s<%s>", quoted_name(presented_caller),
                                               sip_uri(identity.s_dial_digits, domain_of(account))));
    add_mac_header(*invite);
    return finish_request(std::move(invite));
}

void address_refer_to_host(osip_message_t& refer, const phone& ph, std::string_view host) {
    const std::string uri = sip_uri("", host);
    LOG_VALUES("Request-url:%s", uri);
    set_request_uri(refer, uri);
    set_to(refer, sip_uri("", ph.s_home_domain.empty() ? host : ph.s_home_domain), message_to_tag(refer));
}

// Printing the URI escapes the value, once.
std::string refer_to_text(const osip_to_t& refer_to, std::string_view replaces) {
    const auto target = clone_of(&refer_to);
    if (target && target->url && !replaces.empty())
        set_param(target->url->url_headers, "Replaces", replaces);
    return to_text(target.get());
}

} // namespace

message_ptr build_reinvite_msg(phone& ph, line& ln, alias& account) {
    if (!ln.pst_current_call) {
        LOG_TEXT("current call is empty!");
        return nullptr;
    }
    return build_reinvite(ph, *ln.pst_current_call, account, ln.s_rpid);
}

message_ptr build_reinvite_msg2(phone& ph, call& cl, alias& account) {
    return build_reinvite(ph, cl, account, "");
}

message_ptr build_refer_msg(phone& ph, call& cl, const osip_to_t& refer_to, std::string_view replaces,
                            std::optional<std::string_view> host) {
    if (!cl.pst_dialog) {
        LOG_TEXT("dialog is empty");
        return nullptr;
    }
    auto refer = start_dialog_request(ph, "REFER", *cl.pst_dialog);
    if (!refer)
        return nullptr;
    if (host && !host->empty())
        address_refer_to_host(*refer, ph, *host);
    set_cseq(*refer, next_cseq_for_refer_or_bye(cl));
    message_add_header(*refer, "Refer-to", refer_to_text(refer_to, replaces));
    message_add_header(*refer, "Referred-by", to_text(address_uri(refer->from)));
    return finish_as_from_user(std::move(refer), ph);
}

message_ptr build_bye_msg(phone& ph, call& cl) {
    auto bye = start_closing_request(ph, "BYE", cl);
    if (!bye)
        return nullptr;
    set_cseq(*bye, next_cseq_for_refer_or_bye(cl));
    return finish_as_from_user(std::move(bye), ph);
}

message_ptr build_ack_msg(phone& ph, call& cl) {
    LOG_CHECKPOINT();
    auto ack = start_closing_request(ph, "ACK", cl);
    if (!ack)
        return nullptr;
    const int recorded = std::exchange(cl.i_ack_cseq, 0);
    set_cseq(*ack, recorded ? recorded : cl.pst_dialog->local_cseq);
    add_own_contact(*ack, ph, address_user(ack->from));
    list_append(ack->proxy_authorizations, clone_of(cl.pst_proxy_authorization.get()));
    return finish_request(std::move(ack));
}

message_ptr build_notify_msg(phone& ph, call& cl, std::string_view event, std::string_view subscription_state,
                             std::optional<std::string_view> sipfrag) {
    if (!cl.pst_dialog) {
        LOG_TEXT("dialog is null!");
        return nullptr;
    }
    auto notify = start_dialog_request(ph, "NOTIFY", *cl.pst_dialog);
    if (!notify)
        return nullptr;
    set_cseq(*notify, next_cseq_in_step(*cl.pst_dialog, cl.pst_contact));
    message_add_header(*notify, "Event", event);
    message_add_header(*notify, "Subscription-State", subscription_state);
    if (sipfrag)
        message_set_body(*notify, "message/sipfrag", *sipfrag);
    return finish_as_from_user(std::move(notify), ph);
}

message_ptr build_info_msg(line& ln, std::string_view content_type) {
    call* cl = ln.pst_current_call;
    if (!cl || !cl->pst_dialog) {
        LOG_FAILED();
        return nullptr;
    }
    const osip_uri_t* own = address_uri(cl->pst_dialog->local_uri);
    if (!own) {
        LOG_TEXT(" no uri in msg");
        return nullptr;
    }
    if (uri_user(own).empty()) {
        LOG_TEXT("user name not found!");
        return nullptr;
    }
    const alias* account = klist_search(ln.parent.st_aliases, alias_search_by_dial_digits, uri_user(own));
    if (!account)
        account = ln.pst_alias;
    if (!account) {
        LOG_TEXT("alias not found!");
        return nullptr;
    }

    const phone& ph = phone_of(ln);
    auto info = start_dialog_request(ph, "INFO", *cl->pst_dialog);
    if (!info)
        return nullptr;
    contact& identity = identity_of(*cl, *account);
    add_own_contact(*info, ph, identity.s_dial_digits);
    set_cseq(*info, next_cseq_in_step(*cl->pst_dialog, &identity));
    set_record(info->content_type, parse_as<osip_content_type_t>(content_type));
    set_route(*info, ph);
    return finish_request(std::move(info));
}

} // namespace zep
