#include "zep/src/stun_client.h"
#include "zep/src/stun_utils.h"

#include "board/bytes.h"

#include <gmock/gmock.h>

namespace zep {
namespace {

using namespace std::literals;
using board::be16;

const std::string ANY_ID = "0123456789abcdef";
const std::string ADDRESS = "\0\1\x9C\x40\xCB\0\x71\7"s; // 203.0.113.7:40000

std::string attribute(int type, const std::string& value) {
    return be16(type) + be16(value.size()) + value;
}

std::string response(const std::string& attributes, const std::string& id = ANY_ID) {
    return "\1\1" + be16(attributes.size()) + id + attributes;
}

std::string id_of(const std::string& request) {
    return request.substr(4, 16);
}

TEST(stun, a_request_has_28_bytes_and_an_id_of_its_own) {
    stun_client client;
    const std::string request = client.make_request();
    EXPECT_EQ(request, "\0\1\0\x08"s + id_of(request) + "\0\3\0\4\0\0\0\0"s);
    EXPECT_NE(id_of(client.make_request()), id_of(request));
}

TEST(stun, a_request_carries_flags_and_credentials) {
    const std::string request =
        stunEncodeMessage(stunBuildReqSimple("user", true, true, 7), "password", false);
    EXPECT_EQ(id_of(request)[0], 7);
    EXPECT_EQ(request.substr(20),
              attribute(3, "\0\0\0\6"s) + attribute(6, "user") + attribute(8, "hmac-not-implemented"));
}

TEST(stun, reads_and_writes_every_kind_of_attribute) {
    const std::string reason(259, 'r');
    const std::string known = attribute(1, ADDRESS) + attribute(5, ADDRESS) + attribute(7, "pass") +
                              attribute(9, "\0\0\4\x14"s + reason) + attribute(10, "\0\x20\0\x21"s);
    const auto message = stunParseMessage(response(attribute(0x8022, "a server") + known), false);
    ASSERT_TRUE(message && message->mapped_address && message->error_code);
    EXPECT_EQ(message->mapped_address->addr, 0xCB007107);
    EXPECT_EQ(message->mapped_address->port, 40000);
    EXPECT_EQ(message->password, "pass");
    EXPECT_THAT(*message->error_code, testing::FieldsAre(4, 20, reason));
    EXPECT_THAT(message->unknown_attributes, testing::Optional(testing::ElementsAre(0x20, 0x21)));
    EXPECT_EQ(stunEncodeMessage(*message, "", false), response(known));
}

TEST(stun, refuses_what_is_malformed) {
    const std::string malformed[] = {
        response("").substr(0, 19),
        response("") + 'x',
        response("\0\1\0"s),
        response("\0\1\0\x09"s + ADDRESS),
        response(attribute(1, ADDRESS.substr(0, 7))),
        response(attribute(1, "\0\2"s + ADDRESS.substr(2))),
        response(attribute(3, "")),
        response(attribute(6, "odd")),
        response(attribute(6, std::string(256, 'u'))),
        response(attribute(8, "short")),
        response(attribute(9, "abc")),
        response(attribute(9, std::string(264, 'e'))),
        response(attribute(10, std::string(20, 't'))),
        response(attribute(0x7FFF, "")),
    };
    for (const std::string& datagram : malformed)
        EXPECT_FALSE(stunParseMessage(datagram, false)) << &datagram - malformed;
}

TEST(stun, believes_only_a_whole_answer_to_a_recent_request) {
    const std::string mapped = attribute(1, ADDRESS);
    stun_client client;
    EXPECT_FALSE(client.mapped_address(response(mapped, std::string(16, '\0'))));

    const std::string id = id_of(client.make_request());
    client.make_request();
    EXPECT_FALSE(client.mapped_address(response(mapped)));
    EXPECT_FALSE(client.mapped_address(response("", id)));
    EXPECT_FALSE(client.mapped_address(response(mapped + attribute(9, ""), id)));
    EXPECT_FALSE(client.mapped_address("\1\x11" + response(mapped, id).substr(2)));
    EXPECT_EQ(client.mapped_address(response(mapped, id)).value().text(), "203.0.113.7:40000");

    for (int later = 0; later < 20; ++later)
        client.make_request();
    EXPECT_FALSE(client.mapped_address(response(mapped, id)));
}

TEST(stun, a_server_name_has_a_default_port_and_no_privileged_one) {
    StunAddress4 address;
    EXPECT_TRUE(stunParseServerName("192.0.2.1", address));
    EXPECT_THAT(address, testing::FieldsAre(3478, 0xC0000201));
    EXPECT_FALSE(stunParseServerName("192.0.2.1:1023", address));
    EXPECT_EQ(address.port, 65535);
}

} // namespace
} // namespace zep
