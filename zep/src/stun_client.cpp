#include "stun_client.h"

#include "board/bytes.h"

#include <algorithm>

namespace zep {
namespace {

// Requests go out at least 3 seconds apart, so this outlasts any answer that is still on its way.
constexpr std::size_t REMEMBERED_REQUESTS = 8;

} // namespace

std::string stun_client::make_request() {
    const StunMessage request = stunBuildReqSimple("", false, false, 0);
    if (recent_.size() == REMEMBERED_REQUESTS)
        recent_.pop_front();
    recent_.push_back(request.header.id);
    return stunEncodeMessage(request, "", true);
}

std::optional<board::sock_address> stun_client::mapped_address(std::string_view datagram) const {
    // Every SIP datagram passes here, and the parser would complain of each.
    if (recent_.empty() || !datagram.starts_with(board::be16(STUN_BINDING_RESPONSE)))
        return std::nullopt;
    const auto response = stunParseMessage(datagram, false);
    if (!response || !response->mapped_address ||
        std::find(recent_.begin(), recent_.end(), response->header.id) == recent_.end())
        return std::nullopt;
    return board::sock_address::ipv4(htonl(response->mapped_address->addr), response->mapped_address->port);
}

} // namespace zep
