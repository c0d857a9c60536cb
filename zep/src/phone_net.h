#pragma once

#include "phone.h"

// Bringing the phone onto the network, and keeping it there.

namespace zep {

// The result of phone_set_addr when no server is configured, so that trying again is of no use.
constexpr int ADDR_NO_SERVER = -2;

// The steps of the start-up, in order. 0 or -1.
int phone_set_addr(phone& ph);
int phone_create_socket(phone& ph);
void phone_set_timer(phone& ph);

// Notes traffic on the SIP socket, which keeps a NAT's binding alive as well as a keep-alive does.
inline void phone_keepalive(phone& ph) {
    ph.i_last_keepalive = board::now();
}

// The timer that asks the STUN server for our public address.
int phone_stun(phone& ph);

} // namespace zep
