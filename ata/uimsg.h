#pragma once

#include "board/net.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The "ui/1.0" messages of group mode, one to a datagram: a type line, headers, a blank line and perhaps
// a body. The protocol has no authentication.

namespace ata {

constexpr std::uint16_t GROUP_SERVER_PORT = 55001;

struct uimsg_header {
    std::string name;
    std::string value;
};

struct uimsg {
    std::string type;
    bool versioned = false; // its first line ends with "ui/1.0"
    std::vector<uimsg_header> headers;
    int content_length = 0;
    std::string body; // as much of `content_length` as the datagram holds
};

// None for a datagram that is empty or malformed.
std::optional<uimsg> parse_uimsg(std::string_view datagram);
// The same for the next datagram of a socket.
std::optional<uimsg> receive_and_parse_uimsg(int sock, board::sock_address& source);

std::string pack_event(std::string_view type, std::string_view headers);
void add_content_len(std::string& message, int length);

} // namespace ata
