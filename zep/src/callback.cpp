#include "callback.h"

#include "alias_requests.h"
#include "app.h"
#include "callback_account.h"
#include "callback_call.h"
#include "log.h"
#include "phone_search.h"
#include "phone_trans.h"
#include "sipmsg.h"
#include "transport.h"
#include "transport_resend.h"

#include "zep/sip_stack/serializer.h"

namespace zep {
namespace {

// Nothing else is acted on. A received REGISTER or SUBSCRIBE stays unanswered.
constexpr struct {
    osip_message_callback_type_t event;
    void (*callback)(phone&, osip_transaction_t&, const osip_message_t&);
} message_callbacks[] = {
    {OSIP_NICT_STATUS_2XX_RECEIVED, nict_status_2xx_received},
    {OSIP_NICT_STATUS_4XX_RECEIVED, nict_status_4xx_received},
    {OSIP_NICT_STATUS_5XX_RECEIVED, nict_status_err_received},
    {OSIP_NICT_STATUS_6XX_RECEIVED, nict_status_err_received},
    {OSIP_ICT_STATUS_1XX_RECEIVED, ict_status_1xx_received},
    {OSIP_ICT_STATUS_2XX_RECEIVED, ict_status_2xx_received},
    {OSIP_ICT_STATUS_3XX_RECEIVED, ict_status_3xx_received},
    {OSIP_ICT_STATUS_4XX_RECEIVED, ict_status_4xx_received},
    {OSIP_ICT_STATUS_5XX_RECEIVED, ict_status_err_received},
    {OSIP_ICT_STATUS_6XX_RECEIVED, ict_status_err_received},
    {OSIP_IST_INVITE_RECEIVED, ist_invite_received},
    {OSIP_NIST_CANCEL_RECEIVED, nist_cancel_received},
    {OSIP_NIST_BYE_RECEIVED, nist_bye_received},
    {OSIP_NIST_OPTIONS_RECEIVED, nist_options_received},
    {OSIP_NIST_NOTIFY_RECEIVED, nist_notify_received},
    {OSIP_NIST_INFO_RECEIVED, nist_info_received},
    {OSIP_NIST_UNKNOWN_REQUEST_RECEIVED, nist_unknown_request_received},
};

std::optional<std::string> datagram_of(const osip_message_t& message) {
    const bool skip_route = options.gi_disable_route_field != 0;
    if (message_has_type(message, "audio/telephone-event"))
        return osip_message_to_str2_route(message, skip_route);
    return osip_message_to_str_route(message, skip_route);
}

int send_msg(app& agent, osip_message_t& message, const sip_destination& proposed) {
    const auto destination = sipmsg_get_destination(message, proposed);
    if (!destination) {
        LOG_TEXT("get destination error!");
        return -1;
    }
    const auto datagram = datagram_of(message);
    if (!datagram)
        return -1;
    msg_send(agent, *datagram, *destination);
    transport_keep_answer(agent, message, *destination);
    return 0;
}

// A server that ignores an INVITE may have lost our registration too, or be gone.
void renew_registration(const group& grp) {
    alias* account = get_registered_alias(grp);
    if (!account || alias_is_static(*account) || options.gi_p2p == P2P_FALLBACK)
        return;
    alias_take_over(*account);
    alias* next = klist_next(grp.st_aliases, *account);
    if (next && next->i_state == ACCOUNT_UNREGISTERED && !alias_is_static(*next))
        alias_take_over(*next);
}

void invite_ended(phone& ph, const osip_transaction_t& transaction) {
    const line* ln = phone_search_line_by_transaction(ph, transaction);
    if (!ln)
        LOG_TEXT("line not found!");
    const bool was_ignored = ln && !ln->pst_current_call->pst_dialog;
    invite_transaction_ended(ph, transaction);
    if (was_ignored)
        renew_registration(ln->parent);
}

void kill_transaction(phone& ph, osip_transaction_t& transaction) {
    if (phone_trans_is_released(ph, transaction))
        return;
    const osip_message_t* request = transaction.orig_request;
    if (is_request(request, "REGISTER"))
        register_ended(ph, transaction);
    else if (is_request(request, "INVITE"))
        invite_ended(ph, transaction);
    else if (is_request(request, "SUBSCRIBE"))
        subscribe_ended(ph, transaction);
    else if (is_request(request, "MESSAGE"))
        message_ended(transaction);
    phone_trans_release(ph, transaction);
}

} // namespace

void phone_set_callback(phone& ph) {
    sip_stack& stack = ph.pst_osip;
    stack.on_send([&ph](osip_transaction_t&, osip_message_t& message, const sip_destination& proposed) {
        return send_msg(ph.parent, message, proposed);
    });
    stack.on_end([&ph](osip_transaction_t& transaction) { kill_transaction(ph, transaction); });
    for (const auto& row : message_callbacks)
        stack.on_message(row.event, [&ph, &row](osip_transaction_t& transaction, osip_message_t& message) {
            row.callback(ph, transaction, message);
        });
}

} // namespace zep
