/*
 * Reads and changes the parts of a libosip2 message. The readers build on one another, from
 * parameter lists through URIs and addresses up to whole messages, and the lower ones accept null,
 * so an absent part comes out as an empty or missing value. Texts are mostly returned as views
 * into the message, which must outlive them and keep the field unchanged; the Call-ID is a new
 * string. The setters hand the library copies or parsed records.
 */
#include "message.h"

#include "printer.h"

#include "board/text.h"

#include <bit>
#include <cstdint>

namespace zep {
namespace {

using board::iequals;
using board::view;

// Names are compared without regard to case, and the first match wins when a parameter is
// repeated.
osip_generic_param_t* param_named(const osip_list_t& params, std::string_view name) {
    for (auto& param : list_view<osip_generic_param_t>(params))
        if (iequals(view(param.gname), name))
            return &param;
    return nullptr;
}

} // namespace

std::optional<std::string_view> find_param(const osip_list_t& params, std::string_view name) {
    // A parameter without a value, such as "lr", gives an empty view; nullopt means that it is not
    // there at all.
    if (const auto* param = param_named(params, name))
        return view(param->gvalue);
    return std::nullopt;
}

void set_param(osip_list_t& params, std::string_view name, std::string_view value) {
    // An existing parameter keeps its place in the list and gets the new value. A new one needs
    // its own copies of both texts, because the list takes them over.
    if (auto* param = param_named(params, name))
        set_text(param->gvalue, value);
    else
        osip_generic_param_add(&params, osip_text(name), osip_text(value));
}

std::string_view uri_user(const osip_uri_t* uri) {
    return view(uri ? uri->username : nullptr);
}

std::string_view uri_host(const osip_uri_t* uri) {
    return view(uri ? uri->host : nullptr);
}

std::string_view uri_port(const osip_uri_t* uri) {
    return view(uri ? uri->port : nullptr);
}

std::optional<std::string_view> uri_param(const osip_uri_t* uri, std::string_view name) {
    return uri ? find_param(uri->url_params, name) : std::nullopt;
}

const osip_uri_t* address_uri(const osip_from_t* address) {
    return address ? address->url : nullptr;
}

std::string_view address_user(const osip_from_t* address) {
    return uri_user(address_uri(address));
}

std::string_view address_host(const osip_from_t* address) {
    return uri_host(address_uri(address));
}

std::string_view address_display_name(const osip_from_t* address) {
    return view(address ? address->displayname : nullptr);
}

std::string_view address_tag(const osip_from_t* address) {
    // A missing tag and an empty one look the same to the caller.
    return address_param(address, "tag").value_or("");
}

std::optional<std::string_view> address_param(const osip_from_t* address, std::string_view name) {
    return address ? find_param(address->gen_params, name) : std::nullopt;
}

void address_set_tag(osip_from_t& address, std::string_view tag) {
    set_param(address.gen_params, "tag", tag);
}

bool is_request(const osip_message_t& message) {
    // The library leaves the status at 0 in a request, while a response has at least 100.
    return message.status_code == 0;
}

bool is_request(const osip_message_t* message, std::string_view method) {
    // Methods are compared exactly, since SIP treats them as case-sensitive.
    return message && is_request(*message) && message_method(*message) == method;
}

bool is_response_to(const osip_message_t* message, std::string_view method) {
    // The first line of a response names no method, so it is taken from the CSeq.
    return message && !is_request(*message) && message_cseq_method(*message) == method;
}

std::string_view message_method(const osip_message_t& message) {
    return view(message.sip_method);
}

int message_status(const osip_message_t* message) {
    // Null gives 0, the same as a request, so a comparison with a status code needs no check
    // beforehand.
    return message ? message->status_code : 0;
}

std::string_view message_request_user(const osip_message_t& message) {
    return uri_user(message.req_uri);
}

std::string message_call_id(const osip_message_t& message) {
    std::string text;
    // The library keeps the part after '@' separately, so the whole has to be printed. An absent
    // Call-ID and one that cannot be printed both give an empty text.
    if (!message.call_id || !print_record(text, *message.call_id))
        return {};
    return text;
}

int message_cseq(const osip_message_t& message) {
    return board::to_int(view(message.cseq ? message.cseq->number : nullptr));
}

std::string_view message_cseq_method(const osip_message_t& message) {
    return view(message.cseq ? message.cseq->method : nullptr);
}

std::string_view message_from_tag(const osip_message_t& message) {
    return address_tag(message.from);
}

std::string_view message_to_tag(const osip_message_t& message) {
    return address_tag(message.to);
}

std::string_view message_branch(const osip_message_t& message) {
    // The topmost Via belongs to the nearest hop, and its branch identifies the transaction there.
    const osip_via_t* via = message_vias(message).first();
    return via ? find_param(via->via_params, "branch").value_or("") : "";
}

std::optional<std::string_view> message_header(const osip_message_t& message, std::string_view name) {
    // The library puts headers it has no field for into this list. Those it parses into their own,
    // such as Contact or Via, are not found here. Of several with the same name the first counts.
    for (const auto& header : list_view<osip_header_t>(message.headers))
        if (iequals(view(header.hname), name))
            return view(header.hvalue);
    return std::nullopt;
}

std::optional<std::string_view> message_body(const osip_message_t& message) {
    // Only the first body is looked at, even when the message has several parts.
    const osip_body_t* body = list_view<osip_body_t>(message.bodies).first();
    if (!body || !body->body)
        return std::nullopt;
    // The length comes from the record and not from a closing zero, so a body may contain zero
    // bytes.
    return std::string_view(body->body, body->length);
}

bool is_media_type(const osip_content_type_t* type, std::string_view name) {
    // "application/sdp" is compared as "application" and "sdp", without regard to case; parameters
    // such as a charset play no part. A name without a slash matches only an empty subtype.
    const auto [major, minor] = board::cut(name, '/');
    return type && iequals(view(type->type), major) && iequals(view(type->subtype), minor.value_or(""));
}

bool message_has_type(const osip_message_t& message, std::string_view name) {
    return is_media_type(message.content_type, name);
}

// This view and those below refer to the list inside the message and copy nothing, so they must
// not outlive it.
list_view<osip_via_t> message_vias(const osip_message_t& message) {
    return list_view<osip_via_t>(message.vias);
}

list_view<osip_route_t> message_routes(const osip_message_t& message) {
    return list_view<osip_route_t>(message.routes);
}

list_view<osip_record_route_t> message_record_routes(const osip_message_t& message) {
    return list_view<osip_record_route_t>(message.record_routes);
}

// A contact in this list may lack a URI, as "Contact: *" does.
list_view<osip_contact_t> message_contacts(const osip_message_t& message) {
    return list_view<osip_contact_t>(message.contacts);
}

list_view<osip_accept_t> message_accepts(const osip_message_t& message) {
    return list_view<osip_accept_t>(message.accepts);
}

list_view<osip_alert_info_t> message_alert_infos(const osip_message_t& message) {
    return list_view<osip_alert_info_t>(message.alert_infos);
}

// These challenges come from the server itself, usually with a 401; those of a proxy, with a 407,
// are in a list of their own.
list_view<osip_www_authenticate_t> message_www_challenges(const osip_message_t& message) {
    return list_view<osip_www_authenticate_t>(message.www_authenticates);
}

list_view<osip_proxy_authenticate_t> message_proxy_challenges(const osip_message_t& message) {
    return list_view<osip_proxy_authenticate_t>(message.proxy_authenticates);
}

void message_add_header(osip_message_t& message, std::string_view name, std::string_view value) {
    // Copied into strings first, because a view need not end in a zero byte. The library adds a
    // header and replaces none, so a second call with the same name leaves two.
    osip_message_set_header(&message, std::string(name).c_str(), std::string(value).c_str());
}

bool message_add_contact(osip_message_t& message, std::string_view text) {
    // The text is parsed here, and false means that it is not a valid contact.
    return osip_message_set_contact(&message, std::string(text).c_str()) == OSIP_SUCCESS;
}

void message_set_body(osip_message_t& message, std::string_view content_type, std::string_view body) {
    set_record(message.content_type, parse_as<osip_content_type_t>(content_type));
    // Counted in bytes: "v=0" with its CR and LF gives 5. An empty body still gets a length of 0.
    set_record(message.content_length, parse_as<osip_content_length_t>(std::to_string(body.size())));
    // The library appends the body to a list, so this is meant for a message that has none yet.
    osip_message_set_body2(message, body);
}

void osip_message_set_body2(osip_message_t& message, std::string_view body) {
    // The library keeps the text of a message it has printed; this makes it print afresh, with the
    // changes included.
    osip_message_force_update(&message);
    if (!body.empty())
        osip_message_set_body(&message, body.data(), body.size());
}

int osip_body_parse2(osip_body_t& body, std::string_view data) {
    return osip_body_parse(&body, data.data(), data.size()) == OSIP_SUCCESS ? 0 : -1;
}

int message_resend_count(const osip_message_t& message) {
    // The count is the pointer's own value, so a message whose pointer is still null reads as 0.
    return static_cast<int>(std::bit_cast<std::intptr_t>(message.application_data));
}

void message_set_resend_count(osip_message_t& message, int count) {
    // A count of 3 is stored as the address 3, which must not be dereferenced or freed. Nothing
    // else may use application_data on such a message.
    message.application_data = std::bit_cast<void*>(std::intptr_t{count});
}

} // namespace zep
