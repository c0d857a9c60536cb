#pragma once

#include "sipmsg.h"

// The steps that the request builders are made of. A step that fails leaves its part out, and
// finish_request then refuses the request.

namespace zep {

struct call;

// A dialog in which we have not counted a request yet.
constexpr int no_cseq = -1;

// The start line without its URI, and a Via with a new branch.
message_ptr start_request(const phone& ph, std::string_view method);

// The same with the Request-URI, Routes, From, To and Call-ID of an earlier request.
message_ptr start_request_like(const phone& ph, std::string_view method, const osip_message_t& earlier);

// The request, or null when it lacks a part that every request must have.
message_ptr finish_request(message_ptr request);

void set_request_uri(osip_message_t& request, std::string_view text);
void add_udp_transport(osip_message_t& request); // to its Request-URI
void set_to(osip_message_t& request, std::string_view text, std::string_view tag = {});
void set_from(osip_message_t& request, std::string_view text, std::string_view tag);
void set_own_call_id(osip_message_t& request, const phone& ph, std::string_view number);
void set_cseq(osip_message_t& request, int number);

// Copies From, To and Call-ID.
void copy_parties(const osip_message_t& source, osip_message_t& target);

// Max-Forwards and User-Agent.
void add_standard_headers(osip_message_t& request, const phone& ph);

// With the option "fast-crypt" the server knows the board by this header.
void add_mac_header(osip_message_t& request);

// Presents `party`, a name and a URI, as the caller.
void add_remote_party_id(osip_message_t& request, std::string_view party);

// What a SUBSCRIBE says about the subscription.
void add_subscription_headers(osip_message_t& request, const alias& account, std::string_view event);

// A display name in its quotes, which nothing in the name can close.
std::string quoted_name(std::string_view name);

// Steps a CSeq counter and returns it. A peer may start a dialog at the highest number, so it wraps.
int next_cseq(int& counter);

// The CSeq number of a REFER or a BYE. The call has a dialog.
int next_cseq_for_refer_or_bye(call& cl);

// The number of any other request in a dialog: the identity's counter follows the dialog's.
int next_cseq_in_step(osip_dialog_t& dialog, contact* identity);

// The account's server, else the phone's registrar.
std::string_view server_of(const alias& account);

// The account's home domain, else its server.
std::string_view domain_of(const alias& account);

} // namespace zep
