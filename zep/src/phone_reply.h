#pragma once

#include "phone.h"

// Answering the request of a server transaction. Results are 0 or -1.

namespace zep {

// An answer whose To has a tag: the request's own, else a new one.
message_ptr build_tagged_response(const phone& ph, const osip_transaction_t& transaction, int status);

int phone_send_response(phone& ph, osip_transaction_t& transaction, message_ptr response);

// Builds and sends such an answer, with a reason phrase of its own when one is given.
int phone_reply(phone& ph, osip_transaction_t& transaction, int status, std::string_view reason = {});

// Sends an answer whose To is the request's, even without a tag.
int phone_reply_untagged(phone& ph, osip_transaction_t& transaction, int status);

// Answers an INVITE or re-INVITE of a call, with the dialog's tag, our Contact and the SDP if one is given.
int call_reply(call& c, osip_transaction_t& transaction, int status, const sdp_message_t* sdp = nullptr);

// Whether the datagram received last may use the account: with a trunk gateway, only what comes from there.
bool is_from_trunk_gateway(const alias& account);

} // namespace zep
