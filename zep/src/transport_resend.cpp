#include "transport_resend.h"

#include "app.h"
#include "call_end.h"
#include "log.h"
#include "phone_media.h"
#include "phone_search.h"
#include "transport.h"

#include "zep/sip_stack/message.h"
#include "zep/sip_stack/serializer.h"

namespace zep {
namespace {

constexpr int keep_ms = 10'000;
constexpr int resend_2xx_ms = 500;
// Proxies cancel an INVITE that has been silent for some minutes (RFC 3261, 13.3.1.1).
constexpr int resend_180_ms = 60'000;
// On each list. Only a flood of re-INVITEs comes near it; the oldest message then makes room.
constexpr int max_kept_messages = 256;

// The 180 is kept until 10 s, in whole seconds, before the line stops ringing.
int keep_180_ms() {
    return options.unanswer_exp / 1000 * 1000 - keep_ms;
}

bool has_expired(const kept_msg& item) {
    return board::now() > item.st_expiry;
}

template <class Item>
Item& keep(klist<Item>& list, std::unique_ptr<Item> item) {
    if (list.count() >= max_kept_messages)
        klist_pop_back(list);
    return klist_push(list, std::move(item));
}

void send_kept(const kept_msg& item) {
    const auto text = osip_message_to_str_route(*item.pst_message, options.gi_disable_route_field);
    if (!text)
        return;
    LOG_VALUES("Sending Message to %s:%d:\n%s\n", item.st_destination.host, item.st_destination.port, *text);
    msg_send(item.pst_app, *text, item.st_destination);
}

bool same_tag(std::string_view a, std::string_view b) {
    return !a.empty() && a == b;
}

// Whether two messages belong to one INVITE, as far as a CANCEL can tell.
bool same_invite(const osip_message_t& a, const osip_message_t& b) {
    return same_tag(message_from_tag(a), message_from_tag(b)) && message_cseq(a) == message_cseq(b);
}

bool same_invite_and_callee(const osip_message_t& a, const osip_message_t& b) {
    return same_invite(a, b) && same_tag(message_to_tag(a), message_to_tag(b));
}

// Two callers may choose the same tag and CSeq, but not the same branch (RFC 3261, 8.1.1.7).
bool same_transaction(const kept_msg& item, const osip_message_t& message) {
    return same_invite(*item.pst_message, message) &&
           message_branch(*item.pst_message) == message_branch(message);
}

bool same_answer(const resend_msg& item, const osip_message_t& answer) {
    return item.pst_message->status_code == answer.status_code && same_transaction(item, answer);
}

bool resend_msg_ack_cmp(const resend_msg& item, const osip_message_t& ack) {
    const osip_message_t& kept = *item.pst_message;
    LOG_VALUES("tag = %s,tag = %s,tag = %s, tag = %s\n", message_to_tag(kept), message_to_tag(ack),
               message_from_tag(kept), message_from_tag(ack));
    return same_invite_and_callee(kept, ack);
}

bool resend_msg_cancel_cmp(const resend_msg& item, const osip_message_t& cancel) {
    return same_invite(*item.pst_message, cancel);
}

bool rerecv_msg_inv_resp_cmp(const rerecv_msg& item, const osip_message_t& response) {
    return is_request(item.pst_message.get(), "ACK") && same_invite_and_callee(*item.pst_message, response);
}

// The branch is compared first, which spares printing every kept INVITE for each new one.
bool rerecv_msg_inv_cmp(const rerecv_msg& item, const osip_message_t& invite) {
    const osip_message_t& kept = *item.pst_message;
    return is_request(&kept, "INVITE") && message_branch(kept) == message_branch(invite) &&
           osip_message_to_str(kept).value_or("") == osip_message_to_str(invite);
}

bool take_ack(app& agent, const osip_message_t& ack) {
    LOG_TEXT("is ack!");
    if (call* cl = phone_search_call_by_dialog_uas(agent.st_phone, ack))
        call_ack_received(*cl);
    bool confirms_200 = false;
    while (const auto item = klist_remove_get(agent.st_phone.st_resend_list, resend_msg_ack_cmp, ack)) {
        LOG_TEXT("tag & cseq matched!");
        confirms_200 = confirms_200 || item->pst_message->status_code == SIP_OK;
    }
    return confirms_200 && transport_process_ack(agent, ack);
}

bool answer_with_kept_ack(const phone& ph, const osip_message_t& response) {
    LOG_TEXT("is invite response");
    LOG_VALUES("rerecv_list size = %d", ph.st_rerecv_list.count());
    const rerecv_msg* ack = klist_search(ph.st_rerecv_list, rerecv_msg_inv_resp_cmp, response);
    if (ack)
        rerecv_send(*ack);
    return ack != nullptr;
}

bool is_current(const call& cl) {
    return cl.parent.pst_current_call == &cl;
}

// Behind a NAT the media of an incoming call starts only now.
bool waits_for_ack(const phone& ph, const call& cl) {
    return is_current(cl) && cl.i_sdp_flag && !ph.s_stun_server.empty() && cl.parent.nm_state != LS_HELD;
}

bool take_sdp_of_ack(call* cl, sdp_ptr sdp) {
    if (!sdp)
        return false;
    LOG_VALUES("%s", to_text(sdp.get()));
    if (!cl) {
        LOG_TEXT("can't find call!");
        return false;
    }
    LOG_VALUES("line state is %d", cl->parent.nm_state);
    if (!is_current(*cl)) {
        LOG_TEXT("call is not current call");
        return false;
    }
    if (cl->i_sdp_flag)
        return true;
    // Our 200 held the offer, and this is the answer.
    cl->pst_remote_sdp = std::move(sdp);
    phone_init_media(*cl, from_sdp::remote);
    return false;
}

} // namespace

kept_msg::kept_msg(app& agent, message_ptr message, sip_destination destination, int lifetime_ms)
    : pst_app(agent), pst_message(std::move(message)), st_destination(std::move(destination)),
      st_expiry(board::now() + std::chrono::milliseconds(lifetime_ms)) {}

resend_msg::~resend_msg() {
    LOG_TEXT(RED("Destroy resend msg"));
    LOG_CHECKPOINT();
}

rerecv_msg::~rerecv_msg() {
    LOG_CHECKPOINT();
}

void transport_keep_answer(app& agent, const osip_message_t& sent, const sip_destination& destination) {
    auto& kept = agent.st_phone.st_resend_list;
    const bool ringing = sent.status_code == SIP_RINGING;
    if (!is_response_to(&sent, "INVITE"))
        return;
    // A refusal may have another tag than the 180, so its ACK would not end the repetitions.
    if (sent.status_code >= SIP_MULTIPLE_CHOICES)
        klist_delete(kept, same_transaction, sent);
    if (!ringing && !MSG_IS_STATUS_2XX(&sent))
        return;
    // The transaction sends its 180 again for every repetition of the INVITE.
    if (klist_search(kept, same_answer, sent))
        return;
    message_ptr copy = clone_of(&sent);
    if (!copy)
        return;
    auto& item = keep(kept, std::make_unique<resend_msg>(agent, std::move(copy), destination,
                                                         ringing ? keep_180_ms() : keep_ms));
    ktimer_set(agent.st_timer, ringing ? resend_180_ms : resend_2xx_ms, transport_resend, item);
}

void transport_send_ack(app& agent, message_ptr ack, const sip_destination& destination) {
    rerecv_send(keep(agent.st_phone.st_rerecv_list,
                     std::make_unique<rerecv_msg>(agent, std::move(ack), destination, keep_ms)));
}

void transport_keep_invite(app& agent, const osip_message_t& invite) {
    if (message_ptr copy = clone_of(&invite))
        keep(agent.st_phone.st_rerecv_list,
             std::make_unique<rerecv_msg>(agent, std::move(copy), sip_destination{}, keep_ms));
}

int transport_resend(resend_msg& item) {
    if (has_expired(item)) {
        LOG_TEXT(RED("timeout!"));
        return KTIMER_DONE;
    }
    send_kept(item);
    return KTIMER_AGAIN;
}

int rerecv_send(const rerecv_msg& item) {
    send_kept(item);
    return 0;
}

bool transport_resend_filter(app& agent, const osip_message_t& message) {
    auto& kept = agent.st_phone.st_resend_list;
    while (klist_remove_get(kept, has_expired)) {
        LOG_TEXT(RED("transport resend timeout!"));
        LOG_TEXT("Delete 1 resend message!");
    }
    if (is_request(&message, "ACK"))
        return take_ack(agent, message);
    if (is_request(&message, "CANCEL")) {
        LOG_TEXT("is Cancel!");
        if (klist_remove_get(kept, resend_msg_cancel_cmp, message))
            LOG_TEXT("tag & cseq matched!");
    }
    return false;
}

bool transport_rerecv_filter(app& agent, const osip_message_t& message) {
    phone& ph = agent.st_phone;
    while (klist_remove_get(ph.st_rerecv_list, has_expired)) {
        LOG_TEXT("find rerecv timeout item!");
        LOG_TEXT("Delete 1 message!");
    }
    if (is_response_to(&message, "INVITE"))
        return answer_with_kept_ack(ph, message);
    if (!is_request(&message, "INVITE"))
        return false;
    LOG_TEXT("is invite msg!");
    return klist_search(ph.st_rerecv_list, rerecv_msg_inv_cmp, message) != nullptr;
}

bool transport_process_ack(app& agent, const osip_message_t& ack) {
    LOG_TEXT("transport process ack");
    call* cl = phone_search_call_by_dialog_uas(agent.st_phone, ack);
    if (cl && waits_for_ack(agent.st_phone, *cl)) {
        phone_start_answered_media(*cl);
        return true;
    }
    if (!message_body(ack))
        return false;
    if (!has_sdp(ack)) {
        LOG_TEXT("no sdp in message for ack!");
        return true;
    }
    return take_sdp_of_ack(cl, get_sdp(ack));
}

} // namespace zep
