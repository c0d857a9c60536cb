#pragma once

#include "ktimer.h"

#include "zep/sip_stack/sip_stack.h"

#include "board/clock.h"

// An INVITE's transaction ends with its 2xx, and the ACK for that belongs to none. So repeating the 2xx
// until its ACK comes, and coping with what the peer repeats, is left to us (RFC 3261, 13.2.2.4, 13.3.1.4).

namespace zep {

struct app;

struct kept_msg : ktimer_client {
    kept_msg(app& agent, message_ptr message, sip_destination destination, int lifetime_ms);

    app& pst_app;
    message_ptr pst_message;
    sip_destination st_destination; // empty for an INVITE, which is never sent
    board::time_point st_expiry;
};

// On the phone's `st_resend_list`: a 180 or 2xx of ours, repeated until its ACK or CANCEL arrives.
struct resend_msg : kept_msg {
    using kept_msg::kept_msg;
    ~resend_msg();
};

// On the phone's `st_rerecv_list`: an ACK that we have sent, or an INVITE that we have answered.
struct rerecv_msg : kept_msg {
    using kept_msg::kept_msg;
    ~rerecv_msg();
};

// For any message that a transaction has just sent: keeps and repeats it if it is a 180 or 2xx to an INVITE.
void transport_keep_answer(app& agent, const osip_message_t& sent, const sip_destination& destination);

// Sends the ACK for a 2xx, and keeps it to answer the repetitions of that 2xx.
void transport_send_ack(app& agent, message_ptr ack, const sip_destination& destination);

// Keeps an INVITE that has been answered with a 2xx, to drop its repetitions.
void transport_keep_invite(app& agent, const osip_message_t& invite);

int transport_resend(resend_msg& item);
int rerecv_send(const rerecv_msg& item);

// Every received message passes these; true when it is to be dropped.
bool transport_resend_filter(app& agent, const osip_message_t& message);
bool transport_rerecv_filter(app& agent, const osip_message_t& message);

// Starts the media that has waited for the ACK of our 200; true when the ACK is to be dropped.
bool transport_process_ack(app& agent, const osip_message_t& ack);

} // namespace zep
