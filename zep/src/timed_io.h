#pragma once

#include "board/net.h"

#include <span>
#include <string_view>

// Blocking socket operations that give up in time. Each gives 0 or a system error: ETIMEDOUT when the time
// is over, EPIPE when the peer has closed. `seconds` covers the whole operation; below 1 there is no limit.

namespace zep {

int timed_connect(int socket, const board::sock_address& address, int seconds);
int relay_sendn(int socket, std::string_view data, int seconds);
int relay_recvn(int socket, std::span<char> buffer, int seconds);

} // namespace zep
