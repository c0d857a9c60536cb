#include "ifi.h"

#include "log.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>
#include <memory>

namespace ata {
namespace {

std::optional<in_addr_t> ip_of(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET)
        return std::nullopt;
    sockaddr_in ipv4;
    std::memcpy(&ipv4, address, sizeof ipv4);
    return ipv4.sin_addr.s_addr;
}

bool same_ipv4_address(const board::sock_address& own, in_addr_t interface_ip) {
    return own.family() == AF_INET && (own.ip() == INADDR_ANY || own.ip() == interface_ip);
}

bool is_wanted(const ifaddrs& entry, int wanted) {
    return (entry.ifa_flags & IFF_UP) && (!(entry.ifa_flags & IFF_LOOPBACK) || (wanted & IFI_LOOPBACK)) &&
           (!std::strchr(entry.ifa_name, ':') || (wanted & IFI_ALIASES));
}

// An interface that was given no broadcast address still has that of its subnet.
in_addr_t broadcast_address(const ifaddrs& entry, in_addr_t ip) {
    const in_addr_t given = ip_of(entry.ifa_broadaddr).value_or(ip);
    return given != ip ? given : ip | ~ip_of(entry.ifa_netmask).value_or(0);
}

ifi_info describe(const ifaddrs& entry, const board::sock_address& address, int wanted) {
    ifi_info info{entry.ifa_name, entry.ifa_flags, address};
    if (wanted & IFI_NETMASK)
        info.netmask = ip_of(entry.ifa_netmask);
    if ((wanted & IFI_BROADCAST) && (entry.ifa_flags & IFF_BROADCAST))
        info.broadcast_addr = broadcast_address(entry, address.ip());
    if ((wanted & IFI_DESTINATION) && (entry.ifa_flags & IFF_POINTOPOINT))
        info.destination = ip_of(entry.ifa_dstaddr);
    return info;
}

} // namespace

std::vector<ifi_info> get_ifi_infos(int sock, int wanted) {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) < 0) {
        LOG_FAILED();
        return {};
    }
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(first, ::freeifaddrs);

    const auto own = board::sock_address::of_socket(sock);
    std::vector<ifi_info> infos;
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next)
        if (const auto ip = ip_of(entry->ifa_addr);
            ip && same_ipv4_address(own, *ip) && is_wanted(*entry, wanted))
            infos.push_back(describe(*entry, board::sock_address::ipv4(*ip, own.port()), wanted));
    return infos;
}

} // namespace ata
