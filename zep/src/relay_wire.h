#pragma once

#include "log.h"
#include "relay.h"

#include "board/bytes.h"

// What the relay client's negotiation and its payload operations share.

#define RELAY_LOG_FAILED() LOG_TEXT("%s:%s:%d: FAILED\n", __func__, __FILE__, __LINE__)

namespace zep {

// A request, a reply and the header of a datagram are all four bytes followed by an address and a port.
constexpr std::size_t RELAY_HEADER_SIZE = 10;
constexpr std::size_t RELAY_ADDRESS_OFFSET = 4;

inline std::string relay_encode_address(const board::sock_address& address) {
    return board::be32(ntohl(address.ip())) + board::be16(address.port());
}

inline board::sock_address relay_header_address(std::string_view header) {
    return board::sock_address::ipv4(htonl(board::read_be32(header, RELAY_ADDRESS_OFFSET)),
                                     board::read_be16(header, RELAY_ADDRESS_OFFSET + sizeof(in_addr_t)));
}

// The result of an operation that ended with `error`, 0 being success.
inline int relay_result(relay& handle, int error) {
    handle.last_error = error;
    return error == 0 ? 0 : -1;
}

} // namespace zep
