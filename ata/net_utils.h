#pragma once

#include "board/net.h"
#include "board/unique_fd.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ata {

// A UDP socket on a port of every interface, with SO_REUSEADDR. A failure is logged.
board::unique_fd socket_init(std::uint16_t port);

// "a.b.c.d" or "a.b.c.d:port"; the port is 0 when the text gives none.
std::optional<board::sock_address> sock_aton(std::string_view text);

// Sends a datagram to the broadcast address of every interface; the result of the last send.
ssize_t broadcast(int sock, std::string_view data, std::uint16_t port);

} // namespace ata
