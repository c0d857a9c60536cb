#include "phone_reply.h"

#include "app.h"
#include "log.h"
#include "sipmsg.h"
#include "sipmsg_response.h"

#include "board/text.h"

namespace zep {

message_ptr build_tagged_response(const phone& ph, const osip_transaction_t& transaction, int status) {
    message_ptr response = build_response_msg(*transaction.orig_request, ph, status);
    if (response && message_to_tag(*response).empty())
        address_set_tag(*response->to, osip_call_id_new_random());
    return response;
}

int phone_send_response(phone& ph, osip_transaction_t& transaction, message_ptr response) {
    if (!response) {
        LOG_TEXT("build response message!");
        return -1;
    }
    if (ph.pst_osip.send_response(transaction, std::move(response)) != 0) {
        LOG_TEXT("something wrong!");
        return -1;
    }
    return 0;
}

int phone_reply(phone& ph, osip_transaction_t& transaction, int status, std::string_view reason) {
    message_ptr response = build_tagged_response(ph, transaction, status);
    if (response && !reason.empty())
        set_text(response->reason_phrase, reason);
    return phone_send_response(ph, transaction, std::move(response));
}

int phone_reply_untagged(phone& ph, osip_transaction_t& transaction, int status) {
    return phone_send_response(ph, transaction, build_response_msg(*transaction.orig_request, ph, status));
}

int call_reply(call& c, osip_transaction_t& transaction, int status, const sdp_message_t* sdp) {
    message_ptr response = build_response_msg(*transaction.orig_request, phone_of(c), status);
    if (!response) {
        LOG_TEXT("build invite response error!");
        return -1;
    }
    if (c.pst_dialog && c.pst_dialog->local_tag)
        address_set_tag(*response->to, c.pst_dialog->local_tag);
    if (c.pst_alias)
        set_contact_by_alias(*response, *c.pst_alias);
    else
        set_contact(*response, c.parent.parent);
    if (const std::string body = to_text(sdp); !body.empty())
        message_set_body(*response, sdp_content_type, body);
    return phone_send_response(phone_of(c), transaction, std::move(response));
}

bool is_from_trunk_gateway(const alias& account) {
    if (account.s_trunk_gw.empty())
        return true;
    const board::sock_address& source = app_of(account).s_last_source;
    const auto [host, port] = board::cut(account.s_trunk_gw, ':');
    if (board::parse_ipv4(host) == source.ip() && (!port || board::to_int(*port) == source.port()))
        return true;
    LOG_TEXT("the no from trunk gateway!");
    return false;
}

} // namespace zep
