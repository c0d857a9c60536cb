#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The messages of STUN (RFC 3489). Numbers and addresses in these records are in host order.

namespace zep {

constexpr std::uint16_t STUN_PORT = 3478;
constexpr std::uint16_t STUN_BINDING_REQUEST = 0x0001;
constexpr std::uint16_t STUN_BINDING_RESPONSE = 0x0101;
constexpr std::size_t STUN_MAX_STRING = 256;

// Stands wherever an HMAC would: the agent uses STUN without credentials.
constexpr std::string_view STUN_HMAC = "hmac-not-implemented";

using stun_transaction_id = std::array<char, 16>;

struct StunMsgHdr {
    std::uint16_t type = 0;
    std::uint16_t length = 0;
    stun_transaction_id id{};
};

struct StunAddress4 {
    std::uint16_t port = 0;
    std::uint32_t addr = 0;
};

struct stun_error {
    std::uint8_t error_class = 0;
    std::uint8_t number = 0;
    std::string reason;
};

struct StunMessage {
    StunMsgHdr header;
    std::optional<StunAddress4> mapped_address;
    std::optional<StunAddress4> response_address;
    std::optional<std::uint32_t> change_request;
    std::optional<StunAddress4> source_address;
    std::optional<StunAddress4> changed_address;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> message_integrity;
    std::optional<stun_error> error_code;
    std::optional<std::vector<std::uint16_t>> unknown_attributes;
    std::optional<StunAddress4> reflected_from;
};

// A Binding Request with a new transaction id, which begins with `id_byte` unless that is 0.
StunMessage stunBuildReqSimple(std::string_view username, bool change_port, bool change_ip,
                               std::uint8_t id_byte);

// `verbose` traces on standard output, where the parser also says why it refuses a message.
std::string stunEncodeMessage(StunMessage message, std::string_view password, bool verbose);
std::optional<StunMessage> stunParseMessage(std::string_view datagram, bool verbose);

std::uint32_t stunRand();

} // namespace zep
