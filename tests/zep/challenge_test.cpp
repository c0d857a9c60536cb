// Every request that a server challenges goes again, with credentials for the Request-URI that it carries.

#include "zep_test.h"

#include <md5.h>

namespace test {
namespace {

using board::strformat;

// The challenge offers no qop, so the response covers only ha1, the nonce and ha2.
// expected_response spells n1 and the realm test out again, so a change here must be made there
// too.
const sip_extras challenge{.headers = {R"(Proxy-Authenticate: Digest realm="test", nonce="n1")"}};

// RFC 2617, 3.2.2.1, without qop, for the rig's account; MD5 is libmd's.
std::string md5_text(const std::string& text) {
    // MD5Data writes 32 hex digits and a terminating null, hence 33 characters; the returned
    // string ends at that null.
    std::array<char, 33> hash{};
    MD5Data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), hash.data());
    return hash.data();
}

std::string expected_response(const sip_text& request) {
    const std::string ha1 = md5_text("user:test:secret");
    // The URI is read from the request under test, so the digest follows whatever target each kind
    // of request has.
    const std::string ha2 = md5_text(request.method() + ":" + request.uri());
    return md5_text(ha1 + ":n1:" + ha2);
}

// A quoted value may hold any character but the quote, as the Request-URI's parameters do.
std::string quoted_parameter(const std::string& value, std::string_view name) {
    const std::string start = strformat("%s=\"", name);
    const auto at = value.find(start);
    if (at == std::string::npos)
        return "";
    const auto begin = at + start.size();
    // For uri="sip:a;b=c" this gives sip:a;b=c, semicolon included. Without a closing quote, find
    // gives npos and substr takes all that is left.
    return value.substr(begin, value.find('"', begin) - begin);
}

struct challenged_request : zep_test {
    // An answered outgoing call, whose keys go as INFO.
    sip_dialog connect() {
        start_ready("--obddtmf 3");
        return connect_outgoing();
    }
};

struct kind {
    // The name also becomes the last part of the test's name, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    // Makes the agent send the request, and gives it.
    sip_text (*first)(challenged_request&);
};

const kind kinds[] = {
    {"register",
     [](challenged_request& rig) {
         rig.start();
         return rig.server.take_request("REGISTER");
     }},
    {"invite",
     [](challenged_request& rig) {
         rig.start_ready();
         rig.channel().send("hd");
         rig.channel().send("200");
         return rig.server.take_call().invite;
     }},
    {"reinvite",
     [](challenged_request& rig) {
         rig.connect();
         rig.channel().send(":hold");
         return rig.server.take_request("INVITE");
     }},
    {"bye",
     [](challenged_request& rig) {
         rig.connect();
         rig.channel().send("hu");
         return rig.server.take_request("BYE");
     }},
    {"refer",
     [](challenged_request& rig) {
         rig.connect();
         rig.channel().send(":transfer");
         // The transfer first holds the call with a re-INVITE, which must be accepted before the
         // target is dialled. The hang-up that follows is what brings out the REFER.
         rig.server.respond(rig.server.take_request("INVITE"), 200, {.body = sdp({.address = "0.0.0.0"})});
         rig.channel().send("300");
         rig.channel().send("hu");
         return rig.server.take_request("REFER");
     }},
    {"subscribe",
     [](challenged_request& rig) {
         rig.start_ready("--mwi 1");
         return rig.server.await_request("SUBSCRIBE", std::chrono::seconds(5));
     }},
    {"message",
     [](challenged_request& rig) {
         rig.start_ready();
         rig.channel().send("MSG 555\nhello");
         return rig.server.take_request("MESSAGE");
     }},
    {"notify",
     [](challenged_request& rig) {
         rig.start_ready();
         rig.channel().send("NTF 555 17");
         return rig.server.take_request("NOTIFY");
     }},
    {"options",
     [](challenged_request& rig) {
         rig.start_ready("--reg-mode 1");
         return rig.server.await_request("OPTIONS", std::chrono::seconds(5));
     }},
    {"info",
     [](challenged_request& rig) {
         rig.connect();
         rig.channel().send("5");
         return rig.server.take_request("INFO");
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of kind;
// otherwise a failure would show the row's raw bytes.
void PrintTo(const kind& row, std::ostream* out) {
    *out << row.name;
}

struct each_request : challenged_request, testing::WithParamInterface<kind> {};

TEST_P(each_request, goes_again_with_credentials_for_its_request_uri) {
    const sip_text first = GetParam().first(*this);
    // A 407 is answered in Proxy-Authorization, which is read below; a 401 would call for
    // Authorization instead.
    server.respond(first, 407, challenge);
    const sip_text again = server.await_request(first.method(), std::chrono::seconds(1));

    const std::string credentials = again.header("Proxy-Authorization");
    EXPECT_EQ(quoted_parameter(credentials, "uri"), again.uri());
    EXPECT_EQ(quoted_parameter(credentials, "response"), expected_response(again));
    EXPECT_EQ(again.call_id(), first.call_id());
    // The repeated request stays in the same call but is a new transaction, so its CSeq has to
    // grow. By how much is left open.
    EXPECT_GT(again.cseq(), first.cseq());
    EXPECT_EQ(again.body(), first.body());
}

INSTANTIATE_TEST_SUITE_P(of_any_method, each_request, testing::ValuesIn(kinds),
                         [](const auto& row) { return row.param.name; });

} // namespace
} // namespace test
