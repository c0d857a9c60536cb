#pragma once

#include "board/net.h"

#include <optional>
#include <string>
#include <vector>

namespace ata {

// One IPv4 address of a network interface.
struct ifi_info {
    std::string name;
    unsigned flags = 0;
    board::sock_address addr; // with the port of the socket that was asked about
    std::optional<in_addr_t> netmask;
    std::optional<in_addr_t> broadcast_addr;
    std::optional<in_addr_t> destination;
};

// What get_ifi_infos leaves out unless it is wanted.
enum ifi_wanted {
    IFI_ALIASES = 0x01,
    IFI_LOOPBACK = 0x02,
    IFI_BROADCAST = 0x04,
    IFI_DESTINATION = 0x08,
    IFI_NETMASK = 0x10,
};

// The interfaces that are up and that a socket is bound to.
std::vector<ifi_info> get_ifi_infos(int sock, int wanted);

} // namespace ata
