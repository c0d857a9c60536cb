#include "sipmsg_request.h"

#include "app.h"
#include "log.h"
#include "phone_media.h"
#include "sipmsg_parts.h"

#include "board/clock.h"

namespace zep {
namespace {

constexpr std::size_t max_subscription_tag_length = 32;
constexpr std::size_t max_message_length = 1023;
constexpr int seconds_per_hour = 3600;

std::string name_address(const contact& identity, std::string_view user, std::string_view domain) {
    if (identity.s_display_name.empty())
        return sip_uri(user, domain);
    return strformat("%s <%s>", quoted_name(identity.s_display_name), sip_uri(user, domain));
}

std::string own_uri(alias& account, const contact& identity) {
    return name_address(identity, identity.s_dial_digits, domain_of(account));
}

// All requests of an identity outside a dialog share one Call-ID and one sequence.
message_ptr start_account_request(std::string_view method, contact& identity, std::string_view user,
                                  std::string_view server) {
    if (server.empty()) {
        LOG_TEXT("server not set!");
        return nullptr;
    }
    if (identity.i_call_id_number.empty())
        identity.i_call_id_number = osip_call_id_new_random();
    const phone& ph = phone_of(identity);
    auto request = start_request(ph, method);
    set_request_uri(*request, sip_uri(user, server));
    set_own_call_id(*request, ph, identity.i_call_id_number);
    set_cseq(*request, next_cseq(identity.i_out_of_dialog_cseq));
    set_route_by_alias(*request, &identity.parent);
    return request;
}

// A request from the identity to itself, sent to `user` at the account's server.
message_ptr start_own_request(std::string_view method, alias& account, contact& identity,
                              std::string_view user) {
    auto request = start_account_request(method, identity, user, server_of(account));
    if (!request)
        return nullptr;
    set_to(*request, own_uri(account, identity));
    set_from(*request, own_uri(account, identity), osip_call_id_new_random());
    add_own_contact(*request, phone_of(account), identity.s_dial_digits);
    return request;
}

contact& given_or_first(alias& account, contact* identity) {
    return identity ? *identity : *klist_first(account.st_contacts);
}

std::string register_domain(alias& account, std::string_view host) {
    const std::string_view domain = host.empty() ? domain_of(account) : host;
    if (options.gi_reg_mode == 1)
        if (const auto address = sdp_c_addr_resolver(phone_of(account), domain, &account))
            return board::dotted(*address);
    return std::string(domain);
}

void add_binding(osip_message_t& request, alias& account, std::string_view dial_digits) {
    const bool unregistering = account.i_state == ACCOUNT_UNREGISTERING;
    const bool has_expiry = unregistering || account.register_expires > 0;
    std::string binding = strformat("<%s>", sip_uri(dial_digits, phone_of(account).s_advertised_address));
    if (has_expiry)
        binding += strformat(";expires=%d", unregistering ? 0 : account.register_expires);
    message_add_contact(request, binding);
    if (has_expiry && !options.gi_exp_mode)
        message_add_header(request, "Expires", std::to_string(account.register_expires));
}

// Called GMT, but the board's local time.
std::string subscription_date() {
    const std::time_t local = board::wall_time() + get_timezone() * seconds_per_hour;
    std::tm time{};
    gmtime_r(&local, &time);
    return sipmsg_date(time);
}

} // namespace

message_ptr build_register_msg(alias& account, std::optional<std::string_view> redirect,
                               std::optional<std::string_view> dial_digits, const osip_from_t* from) {
    address_ptr target;
    if (redirect) {
        LOG_VALUES("contact:%s", *redirect);
        target = parse_as<osip_to_t>(*redirect);
        if (!target) {
            LOG_TEXT("contact error!");
            return nullptr;
        }
    }
    const std::string_view host = address_host(target.get());
    const std::string_view user = dial_digits.value_or(get_dial_digits(account));
    contact& identity = *get_contact_by_dial_digits(account, user);
    auto request = start_account_request("REGISTER", identity, "", host.empty() ? server_of(account) : host);
    if (!request)
        return nullptr;

    const std::string address = name_address(identity, user, register_domain(account, host));
    set_to(*request, address);
    if (from)
        set_record(request->from, clone_of(from));
    else
        set_from(*request, address, osip_call_id_new_random());
    add_standard_headers(*request, phone_of(account));
    if (!options.gi_reg_send_star)
        add_binding(*request, account, user);
    add_mac_header(*request);
    return finish_request(std::move(request));
}

message_ptr build_subscribe_msg(alias& account, std::string_view event) {
    contact& identity = *klist_first(account.st_contacts);
    auto request = start_own_request("SUBSCRIBE", account, identity, identity.s_dial_digits);
    if (!request)
        return nullptr;
    if (account.s_subscribe_local_tag.empty())
        account.s_subscribe_local_tag = osip_call_id_new_random();
    const std::string address = own_uri(account, identity);
    set_to(*request, address, account.s_subscribe_tag.substr(0, max_subscription_tag_length));
    set_from(*request, address, account.s_subscribe_local_tag.substr(0, max_subscription_tag_length));
    message_add_header(*request, "Date", subscription_date());
    add_standard_headers(*request, phone_of(account));
    add_subscription_headers(*request, account, event);
    return finish_request(std::move(request));
}

message_ptr build_message_msg(alias& account, contact* identity, std::string_view destination,
                              std::string_view text) {
    auto request = start_own_request("MESSAGE", account, given_or_first(account, identity), destination);
    if (!request)
        return nullptr;
    set_to(*request, sip_uri(destination, domain_of(account)));
    add_standard_headers(*request, phone_of(account));
    message_set_body(*request, "text/plain", text.substr(0, max_message_length));
    return finish_request(std::move(request));
}

message_ptr build_notify_msg2(alias& account, contact* identity, std::string_view destination,
                              std::string_view event, std::string_view content_type,
                              std::optional<std::string_view> body) {
    auto request = start_own_request("NOTIFY", account, given_or_first(account, identity), destination);
    if (!request)
        return nullptr;
    add_standard_headers(*request, phone_of(account));
    message_add_header(*request, "Event", event);
    if (body)
        message_set_body(*request, content_type, *body);
    return finish_request(std::move(request));
}

message_ptr build_options_msg(alias& account, contact& identity) {
    const std::string_view user = options.gi_link_test ? std::string_view() : identity.s_dial_digits;
    auto request = start_own_request("OPTIONS", account, identity, user);
    if (!request)
        return nullptr;
    add_standard_headers(*request, phone_of(account));
    return finish_request(std::move(request));
}

} // namespace zep
