#pragma once

#include "zep/sip_stack/owners.h"

#include <optional>
#include <string>
#include <string_view>

// One builder for each request that the agent sends. Each logs a failure and gives null for it. Users and
// names are passed as they are, unescaped; no text can add or end a header.

namespace zep {

struct alias;
struct call;
struct contact;
struct line;
struct phone;

// The requests of an account (sipmsg_account.cpp). A null identity is the account's first.

// `redirect` is a Contact that names another registrar; `from` is that of a challenged REGISTER.
message_ptr build_register_msg(alias& account, std::optional<std::string_view> redirect,
                               std::optional<std::string_view> dial_digits, const osip_from_t* from);
message_ptr build_subscribe_msg(alias& account, std::string_view event);
message_ptr build_message_msg(alias& account, contact* identity, std::string_view destination,
                              std::string_view text);
message_ptr build_notify_msg2(alias& account, contact* identity, std::string_view destination,
                              std::string_view event, std::string_view content_type,
                              std::optional<std::string_view> body);
message_ptr build_options_msg(alias& account, contact& identity);

// The requests that begin a call, or take that back (sipmsg_invite.cpp). The caller adds the SDP.

// `call_id` and `from` are those of a challenged INVITE. A "Replaces" header of the target's URI becomes a
// header of the INVITE.
message_ptr build_invite_msg(phone& ph, line& ln, const osip_to_t& target, const osip_call_id_t* call_id,
                             const osip_from_t* from, bool anonymous);
message_ptr build_cancel_msg(phone& ph, const call& cl);

// The requests within a dialog (sipmsg_dialog.cpp). The caller adds the body of a re-INVITE and an INFO.

// Of the line's current call, and of a given call.
message_ptr build_reinvite_msg(phone& ph, line& ln, alias& account);
message_ptr build_reinvite_msg2(phone& ph, call& cl, alias& account);
// `replaces` ("id@host;to-tag=a;from-tag=b", not escaped; empty for a blind transfer) becomes a header of
// the Refer-To URI. With a `host`, the request is addressed to it instead of the peer.
message_ptr build_refer_msg(phone& ph, call& cl, const osip_to_t& refer_to, std::string_view replaces,
                            std::optional<std::string_view> host = std::nullopt);
message_ptr build_bye_msg(phone& ph, call& cl);
message_ptr build_ack_msg(phone& ph, call& cl);
message_ptr build_notify_msg(phone& ph, call& cl, std::string_view event, std::string_view subscription_state,
                             std::optional<std::string_view> sipfrag);
message_ptr build_info_msg(line& ln, std::string_view content_type = "application/dtmf-relay");

// These answer a 401 or 407 (sipmsg_challenge.cpp): they send `challenged`, the `orig_request` of its
// transaction, again with credentials in a new transaction, which the account notes for BYE and SUBSCRIBE.
// 0, or -1 when nothing was sent, as for a request that has been re-sent this often already.
constexpr int max_credential_resends = 5;

int build_refer_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response,
                              contact* identity, call& cl);
int build_bye_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response, alias& account);
int build_subscribe_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response,
                                  alias& account);

// Any other request, such as a MESSAGE or an INFO, again as it was but for its number. `cl` is the call of
// a request in a dialog, if it still exists.
int build_request_msg_with_auth(const osip_message_t& challenged, const osip_message_t& response,
                                contact& identity, call* cl);

} // namespace zep
