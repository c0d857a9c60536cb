#pragma once

#include "stun.h"

// What surrounds the STUN codec: credentials, server names and local addresses.

namespace zep {

struct stun_credentials {
    std::string username;
    std::string password;
};

// These have the form of RFC 3489's temporary credentials, but rest on STUN_HMAC and so prove nothing.
std::string stunCreateUserName(const StunAddress4& source);
std::string stunCreatePassword(std::string_view username);
stun_credentials stunGetUserNameAndPassword(const StunAddress4& source);

std::uint64_t stunGetSystemTimeSecs();

// "host" or "host:port", looked up while the caller waits. False for a port outside 1024 to 65534 and for
// an unknown host, which leaves 127.0.0.1 in `address`. stunParseServerName then sets the port to 65535.
bool stunParseHostName(std::string_view name, StunAddress4& address, std::uint16_t default_port);
bool stunParseServerName(std::string_view name, StunAddress4& address);

// Up to `max_count` addresses of this host, without those of the loopback network.
std::vector<std::uint32_t> stunFindLocalInterfaces(std::size_t max_count);

void printStunAddress4(std::uint16_t port, std::uint32_t addr);

} // namespace zep
