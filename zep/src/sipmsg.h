#pragma once

#include "zep/sip_stack/message.h"
#include "zep/sip_stack/sip_stack.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// What the message builders share with call control: tokens, Routes, Contacts and destinations.

namespace zep {

struct alias;
struct contact;
struct group;
struct phone;

// The Allow header of an INVITE and of the answer to OPTIONS.
constexpr const char* allowed_methods =
    "INVITE, ACK, BYE, CANCEL, OPTIONS, NOTIFY, REFER, REGISTER, MESSAGE, INFO, SUBSCRIBE";

// A new tag or Call-ID number.
std::string osip_call_id_new_random();

// An address without its port.
std::string_view get_client_ip(std::string_view address);
void call_id_set_host(osip_call_id_t& call_id, const phone& ph);

// "sip:user@host". Whatever the user holds, it stays the user part: it is escaped here.
std::string sip_uri(std::string_view user, std::string_view host);

// Those of the account's first identity; empty when it has none.
std::string_view get_dial_digits(const alias& account);

// The identity with these digits, else the first whose gateway prefix begins them, else the first.
contact* get_contact_by_dial_digits(const alias& account, std::string_view number);

// These put an account's outbound proxy before all other Routes; -1 when there is none. set_route finds the
// account by the message's From user and then, like set_route2, by the Request-URI user of `request`.
int set_route_by_alias(osip_message_t& message, const alias* account);
int set_route(osip_message_t& message, const phone& ph, const osip_message_t* request = nullptr);
int set_route2(osip_message_t& message, const phone& ph, const osip_message_t& request);

// The Contact of the account's current identity; for a group, that of its first account. 0 or -1.
int set_contact(osip_message_t& message, const group& grp);
int set_contact_by_alias(osip_message_t& message, const alias& account);

// The Contact of `user` at our advertised address. 0 or -1.
int add_own_contact(osip_message_t& message, const phone& ph, std::string_view user);

void add_user_agent(osip_message_t& message, const phone& ph);

// With an account, the option "ignore_contact" aims the request at its proxy. 0 or -1.
int request_fill_request_uri_from_dialog(const alias* account, osip_message_t& request,
                                         const osip_dialog_t& dialog);
int request_fill_route_from_dialog(osip_message_t& request, const osip_dialog_t& dialog);

// Whether a dialled number has the shape of an address: three separators, each a '.' or a '*'.
bool is_ipaddr(std::string_view text);

// Where a message goes. A response without a Route goes where the stack has `proposed`. A request whose
// first Route is a strict router is rewritten for it (RFC 3261, 12.2.1.1), so ask once for each message.
std::optional<sip_destination> sipmsg_get_destination(osip_message_t& message,
                                                      const sip_destination& proposed = {});

// Takes the To tag of a 2xx, which after forking may differ from that of the early dialog.
void sipmsg_dialog_update_tag_as_uac(osip_dialog_t& dialog, const osip_message_t& response);

// Hours east of Greenwich, from the store.
int get_timezone();

// The value of a Date header.
std::string sipmsg_date(const std::tm& time);

} // namespace zep
