#include "sipmsg.h"

#include "app.h"
#include "log.h"
#include "phone_search.h"

#include "zep/sip_stack/escape.h"

#include "board/random.h"
#include "board/syscfg.h"
#include "board/text.h"

#include <algorithm>
#include <array>

namespace zep {
namespace {

constexpr std::string_view default_user_agent = "VRN SIP";
constexpr int highest_port = 65535;
constexpr int widest_timezone = 24;

// The marks of RFC 3261, 25.1, and the plus: none of them can end a user part.
constexpr std::string_view plain_in_user = "-_.!~*'()+";

int set_route_by_user(osip_message_t& message, const phone& ph, std::string_view user) {
    LOG_VALUES("ls_user_name:%s", user);
    const alias* account = get_alias_by_dial_digits(ph, user);
    return account && !account->s_outbound_proxy.empty() ? set_route_by_alias(message, account) : -1;
}

int port_of(const osip_uri_t* uri, int default_port) {
    return uri_port(uri).empty() ? default_port : board::to_int(uri_port(uri));
}

std::optional<sip_destination> destination_at(std::string_view host, int port) {
    if (host.empty() || port < 1 || port > highest_port)
        return std::nullopt;
    return sip_destination{std::string(host), port};
}

// The router becomes the Request-URI, and the target the last Route.
int rewrite_for_strict_router(osip_message_t& request) {
    auto router = clone_of(address_uri(message_routes(request).first()));
    if (!router) {
        LOG_TEXT("clone uri error!");
        return -1;
    }
    auto target = make_record<osip_route_t>();
    set_record(target->url, clone_of(request.req_uri));
    if (!target->url || !list_append(request.routes, std::move(target))) {
        LOG_TEXT("set route error!");
        return -1;
    }
    set_record(request.req_uri, std::move(router));
    list_take<osip_route_t>(request.routes, 0);
    return 0;
}

} // namespace

std::string osip_call_id_new_random() {
    return std::to_string(board::random_u32());
}

std::string_view get_client_ip(std::string_view address) {
    return board::cut(address, ':').head;
}

void call_id_set_host(osip_call_id_t& call_id, const phone& ph) {
    set_text(call_id.host, get_client_ip(ph.s_advertised_address));
}

std::string sip_uri(std::string_view user, std::string_view host) {
    return strformat("sip:%s%s%s", uri_escape(user, plain_in_user), user.empty() ? "" : "@", host);
}

std::string_view get_dial_digits(const alias& account) {
    const contact* identity = klist_first(account.st_contacts);
    return identity ? identity->s_dial_digits : std::string_view();
}

contact* get_contact_by_dial_digits(const alias& account, std::string_view number) {
    if (contact* identity = klist_search(account.st_contacts, contact_cmp, number))
        return identity;
    if (contact* identity = klist_search(account.st_contacts, contact_gw_prefix_cmp, number))
        return identity;
    return klist_first(account.st_contacts);
}

int set_route_by_alias(osip_message_t& message, const alias* account) {
    if (!account) {
        LOG_TEXT("apst_alias is NULL");
        return -1;
    }
    if (account->s_outbound_proxy.empty())
        return -1;
    auto route = parse_as<osip_route_t>(strformat("<sip:%s;lr>", account->s_outbound_proxy));
    if (!list_prepend(message.routes, std::move(route))) {
        LOG_TEXT("sip route init error!");
        return -1;
    }
    return 0;
}

int set_route(osip_message_t& message, const phone& ph, const osip_message_t* request) {
    if (set_route_by_user(message, ph, address_user(message.from)) == 0)
        return 0;
    return request ? set_route2(message, ph, *request) : -1;
}

int set_route2(osip_message_t& message, const phone& ph, const osip_message_t& request) {
    return set_route_by_user(message, ph, message_request_user(request));
}

int set_contact(osip_message_t& message, const group& grp) {
    const alias* account = klist_first(grp.st_aliases);
    return account ? set_contact_by_alias(message, *account) : -1;
}

int set_contact_by_alias(osip_message_t& message, const alias& account) {
    const contact* current = account.pst_current_contact;
    return add_own_contact(message, account.parent.parent,
                           current ? current->s_dial_digits : get_dial_digits(account));
}

int add_own_contact(osip_message_t& message, const phone& ph, std::string_view user) {
    return message_add_contact(message, strformat("<%s>", sip_uri(user, ph.s_advertised_address))) ? 0 : -1;
}

void add_user_agent(osip_message_t& message, const phone& ph) {
    message_add_header(message, "User-Agent", ph.s_user_agent ? *ph.s_user_agent : default_user_agent);
}

int request_fill_request_uri_from_dialog(const alias* account, osip_message_t& request,
                                         const osip_dialog_t& dialog) {
    const osip_uri_t* target =
        address_uri(dialog.remote_contact_uri ? dialog.remote_contact_uri : dialog.remote_uri);
    if (options.gi_ignore_contact && account) {
        const std::string text = sip_uri(uri_user(target), account->s_proxy);
        LOG_VALUES("Request-url:%s", text);
        set_record(request.req_uri, parse_as<osip_uri_t>(text));
    } else {
        set_record(request.req_uri, clone_of(target));
    }
    if (!request.req_uri) {
        LOG_TEXT("clone uri error!");
        return -1;
    }
    return 0;
}

// The library has already reversed a caller's Record-Routes, so both sides send theirs as stored.
int request_fill_route_from_dialog(osip_message_t& request, const osip_dialog_t& dialog) {
    if (!list_append_copies(request.routes, list_view<osip_route_t>(dialog.route_set))) {
        LOG_TEXT("clone route error!");
        return -1;
    }
    return 0;
}

bool is_ipaddr(std::string_view text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return c == '.' || c == '*'; }) == 3;
}

std::optional<sip_destination> sipmsg_get_destination(osip_message_t& message,
                                                      const sip_destination& proposed) {
    LOG_TEXT("sipmsg get destination...");
    const osip_route_t* route = message_routes(message).first();
    if (uri_param(address_uri(route), "lr"))
        return destination_at(address_host(route), port_of(route->url, sip_default_port));
    if (!is_request(message)) {
        LOG_TEXT("message is response!");
        return destination_at(proposed.host, proposed.port);
    }

    const int default_port = port_of(message.req_uri, sip_default_port);
    if (route && rewrite_for_strict_router(message) != 0)
        return std::nullopt;
    const osip_uri_t* target = message.req_uri;
    if (options.gi_p2p && is_ipaddr(uri_user(target))) {
        // An address dialled on a keypad, where '*' stands for the dot.
        std::string address(uri_user(target));
        std::ranges::replace(address, '*', '.');
        return destination_at(address, port_of(target, default_port));
    }
    return destination_at(uri_host(target), port_of(target, default_port));
}

void sipmsg_dialog_update_tag_as_uac(osip_dialog_t& dialog, const osip_message_t& response) {
    const std::string_view tag = message_to_tag(response);
    if (tag.empty()) {
        LOG_TEXT("no tag in msg!");
        return;
    }
    set_text(dialog.remote_tag, tag);
    if (!dialog.remote_uri)
        return;
    if (address_param(dialog.remote_uri, "tag"))
        LOG_TEXT("find tag in dialog->remote_uri");
    else
        LOG_TEXT("tag not found! insert one");
    address_set_tag(*dialog.remote_uri, tag);
}

int get_timezone() {
    const std::string value = board::getsyscfg("TZ").value_or("");
    std::string_view offset = value;
    board::consume_prefix(offset, "GMT");
    const int hours = offset.starts_with('+') || offset.starts_with('-') ? board::to_int(offset) : 0;
    return hours >= -widest_timezone && hours <= widest_timezone ? hours : 0;
}

// The fields are two blanks apart on purpose.
std::string sipmsg_date(const std::tm& time) {
    std::array<char, 64> text{};
    return {text.data(), std::strftime(text.data(), text.size(), "%a,  %d  %b  %Y  %H:%M:%S GMT", &time)};
}

} // namespace zep
