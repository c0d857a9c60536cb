#include "stun.h"

#include "log.h"

#include "board/bytes.h"
#include "board/random.h"

namespace zep {
namespace {

using board::be16;
using board::be32;
using board::read_be16;
using board::read_be32;
using board::read_u8;

constexpr std::size_t HEADER_SIZE = 20;
constexpr std::size_t ATTRIBUTE_HEADER_SIZE = 4;
constexpr std::size_t ADDRESS_SIZE = 8;
constexpr std::size_t ERROR_HEAD_SIZE = 4;
constexpr std::size_t MAX_ERROR_SIZE = 263;
constexpr std::size_t MAX_UNKNOWN_ATTRIBUTES = 8;
constexpr std::uint16_t FIRST_OPTIONAL_ATTRIBUTE = 0x8000;
constexpr std::uint8_t FAMILY_IPV4 = 1;
constexpr std::uint8_t FAMILY_IPV6 = 2;
constexpr std::uint32_t CHANGE_PORT = 2;
constexpr std::uint32_t CHANGE_IP = 4;

// Says why a message is refused.
template <class... Args>
std::nullopt_t refuse(board::format_for<Args...> format, const Args&... args) {
    print<Args...>(format, args...);
    return std::nullopt;
}

std::optional<StunAddress4> parse_address(std::string_view value) {
    if (value.size() != ADDRESS_SIZE)
        return refuse("hdrlen wrong for Address\n");
    const std::uint8_t family = read_u8(value, 1);
    if (family == FAMILY_IPV6)
        return refuse("ipv6 not supported\n");
    if (family != FAMILY_IPV4)
        return refuse("bad address family: %x\n", family);
    return StunAddress4{.port = read_be16(value, 2), .addr = read_be32(value, 4)};
}

std::optional<std::uint32_t> parse_change_request(std::string_view value) {
    if (value.size() != sizeof(std::uint32_t))
        return refuse("hdr length = %d expecting %d\nIncorrect size for ChangRequest\n", value.size(),
                      sizeof(std::uint32_t));
    return read_be32(value, 0);
}

std::optional<std::string> parse_string(std::string_view value) {
    if (value.size() >= STUN_MAX_STRING)
        return refuse("String is too large\n");
    if (value.size() % 4 != 0)
        return refuse("Bad length string %d\n", value.size());
    return std::string(value);
}

std::optional<std::string> parse_integrity(std::string_view value) {
    if (value.size() != STUN_HMAC.size())
        return refuse("MessageIntegrity must be 20 bytes\n");
    return std::string(value);
}

std::optional<stun_error> parse_error(std::string_view value) {
    if (value.size() > MAX_ERROR_SIZE)
        return refuse("head on Error too large\n");
    if (value.size() < ERROR_HEAD_SIZE)
        return std::nullopt;
    return stun_error{.error_class = read_u8(value, 2),
                      .number = read_u8(value, 3),
                      .reason = std::string(value.substr(ERROR_HEAD_SIZE))};
}

std::optional<std::vector<std::uint16_t>> parse_types(std::string_view value) {
    if (value.size() > 2 * MAX_UNKNOWN_ATTRIBUTES || value.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint16_t> types;
    for (std::size_t at = 0; at < value.size(); at += 2)
        types.push_back(read_be16(value, at));
    return types;
}

std::string encode_value(const StunAddress4& address) {
    return be16(FAMILY_IPV4) + be16(address.port) + be32(address.addr);
}

std::string encode_value(std::uint32_t number) {
    return be32(number);
}

std::string encode_value(const std::string& text) {
    return text;
}

std::string encode_value(const stun_error& error) {
    return be32(error.error_class << 8 | error.number) + error.reason;
}

std::string encode_value(const std::vector<std::uint16_t>& types) {
    std::string value;
    for (const std::uint16_t type : types)
        value += be16(type);
    return value;
}

struct attribute_row {
    std::uint16_t type;
    std::string_view name;
    bool (*parse)(StunMessage& message, std::string_view value);
    std::optional<std::string> (*encode)(const StunMessage& message); // none when absent
};

template <auto Member, auto Parse>
constexpr attribute_row attribute(std::uint16_t type, std::string_view name) {
    return {type, name,
            [](StunMessage& message, std::string_view value) {
                message.*Member = Parse(value);
                return (message.*Member).has_value();
            },
            [](const StunMessage& message) {
                return message.*Member ? std::optional(encode_value(*(message.*Member))) : std::nullopt;
            }};
}

// In the order of encoding: the integrity covers what precedes it, so it comes last.
constexpr attribute_row attributes[] = {
    attribute<&StunMessage::mapped_address, parse_address>(1, "MappedAaddress"),
    attribute<&StunMessage::response_address, parse_address>(2, "ResponseAddress"),
    attribute<&StunMessage::change_request, parse_change_request>(3, "ChangeRequest"),
    attribute<&StunMessage::source_address, parse_address>(4, "SourceAddress"),
    attribute<&StunMessage::changed_address, parse_address>(5, "ChangedAddress"),
    attribute<&StunMessage::username, parse_string>(6, "Username"),
    attribute<&StunMessage::password, parse_string>(7, "Password"),
    attribute<&StunMessage::error_code, parse_error>(9, "ErrorCode"),
    attribute<&StunMessage::unknown_attributes, parse_types>(10, "UnknownAttribute"),
    attribute<&StunMessage::reflected_from, parse_address>(11, "ReflectedFrom"),
    attribute<&StunMessage::message_integrity, parse_integrity>(8, "MessageIntegrity"),
};

bool parse_attribute(StunMessage& message, std::uint16_t type, std::string_view value, bool verbose) {
    for (const attribute_row& row : attributes) {
        if (row.type != type)
            continue;
        if (row.parse(message, value))
            return true;
        print("problem parsing %s\n", row.name);
        return false;
    }
    if (verbose)
        print("Unknown attribute: %x\n", type);
    return type >= FIRST_OPTIONAL_ATTRIBUTE;
}

void trace_encoding(const StunMessage& message) {
    print("Encoding stun message: \n");
    if (message.change_request)
        print("Encoding ChangeRequest: %x\n", *message.change_request);
    for (const attribute_row& row : attributes) {
        if (row.name != "ChangeRequest" && row.encode(message))
            print("Encoding %s\n", row.name);
    }
}

} // namespace

StunMessage stunBuildReqSimple(std::string_view username, bool change_port, bool change_ip,
                               std::uint8_t id_byte) {
    StunMessage message{.header = {.type = STUN_BINDING_REQUEST}};
    stun_transaction_id& id = message.header.id;
    for (std::size_t at = 0; at < id.size(); at += sizeof(std::uint32_t))
        be32(stunRand()).copy(&id[at], sizeof(std::uint32_t));
    if (id_byte != 0)
        id[0] = static_cast<char>(id_byte);
    message.change_request = (change_port ? CHANGE_PORT : 0) | (change_ip ? CHANGE_IP : 0);
    if (!username.empty())
        message.username = username;
    return message;
}

std::string stunEncodeMessage(StunMessage message, std::string_view password, bool verbose) {
    message.message_integrity = password.empty() ? std::nullopt : std::optional<std::string>(STUN_HMAC);
    if (verbose)
        trace_encoding(message);
    std::string body;
    for (const attribute_row& row : attributes) {
        if (const auto value = row.encode(message))
            body += be16(row.type) + be16(value->size()) + *value;
    }
    const StunMsgHdr& header = message.header;
    return be16(header.type) + be16(body.size()) + std::string(header.id.begin(), header.id.end()) + body;
}

std::optional<StunMessage> stunParseMessage(std::string_view datagram, bool verbose) {
    if (datagram.size() < HEADER_SIZE)
        return refuse("Bad message\n");
    StunMessage message{.header = {.type = read_be16(datagram, 0), .length = read_be16(datagram, 2)}};
    datagram.copy(message.header.id.data(), message.header.id.size(), HEADER_SIZE - message.header.id.size());
    if (datagram.size() != HEADER_SIZE + message.header.length)
        return refuse("Message header length doesn't match message size: %d - %d\n", message.header.length,
                      datagram.size());

    std::string_view rest = datagram.substr(HEADER_SIZE);
    while (rest.size() >= ATTRIBUTE_HEADER_SIZE) {
        const std::uint16_t type = read_be16(rest, 0);
        const std::size_t length = read_be16(rest, 2);
        rest.remove_prefix(ATTRIBUTE_HEADER_SIZE);
        if (length > rest.size())
            return refuse("claims attribute is larger than size of message (attribute type=%x)\n", type);
        if (!parse_attribute(message, type, rest.substr(0, length), verbose))
            return std::nullopt;
        rest.remove_prefix(length);
    }
    if (!rest.empty())
        return std::nullopt;
    return message;
}

std::uint32_t stunRand() {
    return board::random_u32();
}

} // namespace zep
