#pragma once

#include "list_view.h"
#include "owners.h"

#include <optional>
#include <string>
#include <string_view>

// Reading and changing SIP messages. Every reader copes with a part that is missing, and gives an empty
// text (or none, where an empty one means something else) for it. Texts point into the record.

namespace zep {

// Parameters of a URI or a header. Names are compared without case; one without a value gives "".
std::optional<std::string_view> find_param(const osip_list_t& params, std::string_view name);
// Replaces the value of the first parameter of that name, or appends the parameter.
void set_param(osip_list_t& params, std::string_view name, std::string_view value);

// The parts of a URI are held unescaped, so a received one may contain any byte; printing escapes them.
std::string_view uri_user(const osip_uri_t* uri);
std::string_view uri_host(const osip_uri_t* uri);
std::string_view uri_port(const osip_uri_t* uri);
std::optional<std::string_view> uri_param(const osip_uri_t* uri, std::string_view name);

// An address is a From, To, Contact, Route or Record-Route.
const osip_uri_t* address_uri(const osip_from_t* address);
std::string_view address_user(const osip_from_t* address);
std::string_view address_host(const osip_from_t* address);
std::string_view address_display_name(const osip_from_t* address); // with its quotes, if any
std::string_view address_tag(const osip_from_t* address);
std::optional<std::string_view> address_param(const osip_from_t* address, std::string_view name);
// An address has one tag: this replaces the one that it has.
void address_set_tag(osip_from_t& address, std::string_view tag);

constexpr bool is_challenge(int status) {
    return status == SIP_UNAUTHORIZED || status == SIP_PROXY_AUTHENTICATION_REQUIRED;
}

bool is_request(const osip_message_t& message);
bool is_request(const osip_message_t* message, std::string_view method);
bool is_response_to(const osip_message_t* message, std::string_view method);

std::string_view message_method(const osip_message_t& message); // empty for a response
int message_status(const osip_message_t* message);              // 0 for a request and for null
std::string_view message_request_user(const osip_message_t& message);
std::string message_call_id(const osip_message_t& message);
int message_cseq(const osip_message_t& message);
std::string_view message_cseq_method(const osip_message_t& message);
std::string_view message_from_tag(const osip_message_t& message);
std::string_view message_to_tag(const osip_message_t& message);
std::string_view message_branch(const osip_message_t& message);

// The first header of that name (without case) among those that the library has no member for:
// Event, Expires, Refer-To, Replaces, User-Agent and so on.
std::optional<std::string_view> message_header(const osip_message_t& message, std::string_view name);

// The first body, which may be binary.
std::optional<std::string_view> message_body(const osip_message_t& message);

// Whether a Content-Type or Accept entry is "type/subtype", without case and parameters.
bool is_media_type(const osip_content_type_t* type, std::string_view name);
bool message_has_type(const osip_message_t& message, std::string_view name);

list_view<osip_via_t> message_vias(const osip_message_t& message);
list_view<osip_route_t> message_routes(const osip_message_t& message);
list_view<osip_record_route_t> message_record_routes(const osip_message_t& message);
list_view<osip_contact_t> message_contacts(const osip_message_t& message);
list_view<osip_accept_t> message_accepts(const osip_message_t& message);
list_view<osip_alert_info_t> message_alert_infos(const osip_message_t& message);
list_view<osip_www_authenticate_t> message_www_challenges(const osip_message_t& message);
list_view<osip_proxy_authenticate_t> message_proxy_challenges(const osip_message_t& message);

// Headers without a member of their own go on the wire in the order in which they are added.
void message_add_header(osip_message_t& message, std::string_view name, std::string_view value);

// False, and nothing added, when the text does not parse.
bool message_add_contact(osip_message_t& message, std::string_view text);

// Sets Content-Type and Content-Length too. The body may be binary.
void message_set_body(osip_message_t& message, std::string_view content_type, std::string_view body);

// Appends a body, which may be binary, and leaves the headers alone.
void osip_message_set_body2(osip_message_t& message, std::string_view body);

// Fills an empty body record with bytes that may be binary. 0 or -1.
int osip_body_parse2(osip_body_t& body, std::string_view data);

// How often in a row a request of ours has been re-sent with credentials. It travels with the record, so
// that requests under way at the same time are counted apart.
int message_resend_count(const osip_message_t& message);
void message_set_resend_count(osip_message_t& message, int count);

} // namespace zep
