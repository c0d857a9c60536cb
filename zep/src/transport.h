#pragma once

#include "ksock.h"

#include "zep/sip_stack/sip_stack.h"

#include <string_view>

// The SIP socket: the one way in and out for SIP, STUN and keep-alive datagrams.

namespace zep {

struct app;

// Three messages by which some soft phones flood their peers; for the option "spam".
extern const char* const gs_spam_pattern;

// The socket's handlers. Each takes one datagram through the relay or the cipher.
int transport_send(ksock& sock, app& agent);
int transport_recv(ksock& sock, app& agent);
int transport_error(ksock& sock, app& agent);

// Queues a datagram on the socket, after a lookup when the host is a name. 0 or -1.
int msg_send(app& agent, std::string_view datagram, const sip_destination& destination);

// 0 when the datagram was the answer to our STUN request and has been taken in, else -1.
int transport_stun_filter(app& agent, std::string_view datagram);

// True when the datagram is to be dropped.
bool transport_spam_filter(const std::string& datagram);

} // namespace zep
