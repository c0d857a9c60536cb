#include "phone_ua.h"

#include "app.h"
#include "call_end.h"
#include "call_request.h"
#include "call_sdp.h"
#include "log.h"
#include "phone_media.h"
#include "phone_reply.h"
#include "sipmsg.h"
#include "sipmsg_request.h"
#include "sipmsg_response.h"
#include "transport_resend.h"

namespace zep {
namespace {

bool awaits_our_answer(const call& c) {
    return c.i_incoming && !c.i_answered && c.pst_invite_transaction;
}

int send_cancel(call& c) {
    LOG_CHECKPOINT();
    phone& ph = phone_of(c);
    return phone_send_request(ph, build_cancel_msg(ph, c), "build cancel message error!") ? 0 : -1;
}

struct reinvite_step {
    const char* name;
    int (*switch_media)(call&);
    const char* media_error;
    sdp_ptr (*make_offer)(call&);
};

sdp_ptr hold_offer(call& c) {
    return line_create_hold_sdp(*c.pst_local_sdp);
}

sdp_ptr resume_offer(call& c) {
    return line_create_resume_sdp(*c.pst_local_sdp);
}

sdp_ptr unchanged_offer(call& c) {
    return clone_of(c.pst_local_sdp.get());
}

// The voice SDP is kept, should the peer decline.
sdp_ptr line_create_t38_sdp(call& c) {
    sdp_ptr offer = call_create_t38_sdp(c);
    if (!offer)
        return nullptr;
    if (sdp_find_media(*c.pst_local_sdp, "audio"))
        c.pst_voice_sdp = std::move(c.pst_local_sdp);
    c.pst_local_sdp = clone_of(offer.get());
    return offer;
}

// In the order of reinvite_kind.
constexpr reinvite_step reinvite_steps[] = {
    {"hold!!", phone_disable_media, "disable media error!", hold_offer},
    {"retrieve!!", phone_enable_media, "enable media error!", resume_offer},
    {"conference!!", phone_enable_media_conf, "enable media error!", unchanged_offer},
    {"T38!!", phone_disable_media, "disable media error!", line_create_t38_sdp},
};

} // namespace

int phone_connect(call& c) {
    print("i_sdp_flag: %d phone_connect()\n", c.i_sdp_flag ? 1 : 0);
    if (!awaits_our_answer(c))
        return -1;
    // Behind a NAT, and when the answer to our offer is still to come, the media waits for the ACK.
    if (c.i_sdp_flag && phone_of(c).s_stun_server.empty())
        phone_start_answered_media(c);
    osip_transaction_t& transaction = *c.pst_invite_transaction;
    if (call_reply(c, transaction, SIP_OK, c.pst_local_sdp.get()) != 0)
        return -1;
    c.i_answered = true;
    transport_keep_invite(app_of(c), *transaction.orig_request);
    call_await_ack(c);
    return 0;
}

int phone_unanswer(call& c, int status) {
    return awaits_our_answer(c) ? call_reply(c, *c.pst_invite_transaction, status) : -1;
}

int forward_process(osip_transaction_t& transaction, alias& account) {
    message_ptr response = build_3xx_msg(*transaction.orig_request, account, SIP_MOVED_TEMPORARILY);
    if (response)
        address_set_tag(*response->to, osip_call_id_new_random());
    return phone_send_response(phone_of(account), transaction, std::move(response));
}

int phone_ack(call& c) {
    LOG_CHECKPOINT();
    message_ptr ack = build_ack_msg(phone_of(c), c);
    if (!ack) {
        LOG_TEXT("build ack message error!");
        return -1;
    }
    if (const auto destination = sipmsg_get_destination(*ack))
        transport_send_ack(app_of(c), std::move(ack), *destination);
    return 0;
}

int phone_bye(call& c) {
    const int result = c.i_released || c.i_peer_ended ? 0 : call_send_bye(c);
    call_destroy(c);
    return result;
}

int phone_cancel(call& c) {
    const int result = c.i_released ? 0 : send_cancel(c);
    call_destroy(c);
    return result;
}

int phone_reinvite(call& c, reinvite_kind kind) {
    alias* account = call_get_alias(c);
    if (!account || !c.i_answered || c.i_released)
        return -1;
    line& ln = c.parent;
    message_ptr request = ln.pst_current_call == &c ? build_reinvite_msg(phone_of(c), ln, *account)
                                                    : build_reinvite_msg2(phone_of(c), c, *account);
    if (!request) {
        LOG_TEXT("build reinvite message error!");
        return -1;
    }
    const reinvite_step& step = reinvite_steps[kind];
    LOG_TEXT("%s", step.name);
    if (step.switch_media(c) != 0) {
        LOG_TEXT("%s", step.media_error);
        return -1;
    }
    const std::string offer = to_text(step.make_offer(c).get());
    if (offer.empty())
        return -1;
    message_set_body(*request, sdp_content_type, offer);
    call_add_saved_credentials(c, *request);
    c.i_reinvite_pending = true;
    c.i_reinvite_kind = kind;
    c.i_auth_attempts = 0;
    return call_send_invite(c, std::move(request));
}

} // namespace zep
