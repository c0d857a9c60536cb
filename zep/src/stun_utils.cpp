#include "stun_utils.h"

#include "log.h"
#include "md5.h"

#include "board/clock.h"
#include "board/net.h"
#include "board/text.h"

#include <ifaddrs.h>
#include <netdb.h>

#include <cstring>
#include <memory>

namespace zep {
namespace {

constexpr int LOWEST_PORT = 1024;
constexpr int INVALID_PORT = 65535;

} // namespace

std::string stunCreateUserName(const StunAddress4& source) {
    return strformat("%08x:%08x:%08x:%s", source.addr, stunRand(),
                     static_cast<std::uint32_t>(stunGetSystemTimeSecs()), CvtHex(STUN_HMAC));
}

std::string stunCreatePassword(std::string_view /*username*/) {
    return CvtHex(STUN_HMAC);
}

stun_credentials stunGetUserNameAndPassword(const StunAddress4& source) {
    const std::string username = stunCreateUserName(source);
    return {username, stunCreatePassword(username)};
}

std::uint64_t stunGetSystemTimeSecs() {
    return board::wall_time();
}

bool stunParseHostName(std::string_view name, StunAddress4& address, std::uint16_t default_port) {
    const auto [host, port_text] = board::cut(name, ':');
    const int port = port_text ? board::to_int(*port_text) : default_port;
    if (port < LOWEST_PORT || port >= INVALID_PORT)
        return false;
    const auto ip = board::lookup_host(host);
    if (!ip)
        LOG_VALUES("error was %d\n", h_errno);
    address = {.port = static_cast<std::uint16_t>(port), .addr = ip ? ntohl(*ip) : INADDR_LOOPBACK};
    return ip.has_value();
}

bool stunParseServerName(std::string_view name, StunAddress4& address) {
    if (stunParseHostName(name, address, STUN_PORT))
        return true;
    address.port = INVALID_PORT;
    return false;
}

std::vector<std::uint32_t> stunFindLocalInterfaces(std::size_t max_count) {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) < 0)
        return {};
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(first, ::freeifaddrs);

    std::vector<std::uint32_t> found;
    for (const ifaddrs* entry = first; entry && found.size() < max_count; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        const std::uint32_t addr = ntohl(address.sin_addr.s_addr);
        if (addr >> IN_CLASSA_NSHIFT != IN_LOOPBACKNET)
            found.push_back(addr);
    }
    return found;
}

void printStunAddress4(std::uint16_t port, std::uint32_t addr) {
    print("%s:%d\n", board::dotted(htonl(addr)), port);
}

} // namespace zep
