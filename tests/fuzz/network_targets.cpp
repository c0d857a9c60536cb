// The agent's readers of the network, each on its own.

#include "fuzz.h"

#include "board/text.h"
#include "tests/support/scratch_board.h"
#include "tests/zep/zep_rig.h"
#include "zep/sip_stack/message.h"
#include "zep/sip_stack/offer_answer.h"
#include "zep/sip_stack/parser.h"
#include "zep/sip_stack/serializer.h"
#include "zep/src/srv.h"

#include <poll.h>

#include <future>

namespace test {
namespace {

using board::sock_address;

sock_address loopback(std::uint16_t port = 0) {
    return sock_address::ipv4(htonl(INADDR_LOOPBACK), port);
}

void await_input(int fd) {
    board::wait_for_socket(fd, POLLIN, std::nullopt);
}

// The results are dropped, because the calls are made for the sanitizers to watch. An answer is
// prepared only when one of our three codecs matches the offer.
void answer_offer(const sdp_message_t& offer) {
    zep::sdp_is_hold(offer);
    zep::sdp_get_ptime(offer);
    zep::sdp_key_method(offer);
    zep::get_sdp_payload_type(offer, "audio", zep::telephone_event_encoding);
    const zep::codec_context ours{{0, "PCMU/8000"}, {8, "PCMA/8000"}, {101, "telephone-event/8000"}};
    if (const auto match = zep::osip_rfc3264_match(ours, offer))
        zep::osip_rfc3264_prepare_answer(offer, *match);
}

// A relay server that says `bytes` whatever it is asked. Gives its end of the connection.
board::unique_fd recite(int listener, std::string_view bytes) {
    // Fails once negotiate shuts the listener down, so this thread ends even if no client ever
    // connects.
    board::unique_fd connection(::accept(listener, nullptr, nullptr));
    // Closing then resets it: thousands of connections a second would otherwise use up the ports.
    const linger at_once{.l_onoff = 1};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
    board::send_to(connection.get(), bytes);
    ::shutdown(connection.get(), SHUT_WR);
    // Handing the descriptor back keeps the connection open. Closing it here would reset it,
    // perhaps before the client has read the bytes.
    return connection;
}

// The server speaks on a second thread, because relay_bind talks to it from this one. The bytes
// are only viewed there, so they must stay valid until get() has waited for that thread.
board::unique_fd negotiate(zep::relay& handle, std::string_view server_bytes) {
    board::unique_fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    require(::bind(listener.get(), loopback().get(), loopback().size()) == 0 &&
                ::listen(listener.get(), 1) == 0,
            "the relay server listens");
    // The listener was bound to port 0, so the port that the system chose has to be read back.
    handle.server_address = sock_address::of_socket(listener.get());
    auto connection = std::async(std::launch::async, recite, listener.get(), server_bytes);
    zep::relay_bind(handle, sock_address::ipv4(INADDR_ANY, 0));
    ::shutdown(listener.get(), SHUT_RDWR); // for a client that has not come as far as connecting
    return connection.get();
}

} // namespace

void fuzz_sip_text(std::string_view input) {
    const auto message = zep::osip_message_parse(input);
    if (!message || !zep::has_mandatory_headers(*message))
        return;
    if (const auto offer = zep::get_sdp(*message))
        answer_offer(*offer);
    // Also done for a message without an offer. The text is dropped, as only the writing is under
    // test.
    zep::osip_message_to_str(*message);
}

void fuzz_stun(std::string_view input) {
    constexpr std::size_t id_offset = 4;
    constexpr std::size_t id_size = sizeof(zep::stun_transaction_id);
    zep::stun_client client;
    const std::string request = client.make_request();
    // The request was made just now, so an input cannot be expected to carry its id and must give
    // no address.
    require(!client.mapped_address(input), "only an answer with the request's id counts");

    const auto message = zep::stunParseMessage(input, true);
    if (!message)
        return;
    // Puts the request's id over that of the input, at the same offset in both, and leaves the
    // bytes around it alone. Parsing comes first, since replace throws for an input shorter than
    // the offset.
    const auto address =
        client.mapped_address(std::string(input).replace(id_offset, id_size, request, id_offset, id_size));
    // Holds in both directions: another message type must give no address, and neither may a
    // Binding Response that lacks the attribute.
    require(address.has_value() ==
                (message->header.type == zep::STUN_BINDING_RESPONSE && message->mapped_address),
            "a Binding Response gives its mapped address");
    zep::stunEncodeMessage(*message, "", true);
}

void fuzz_relay(std::string_view input) {
    const auto handle = zep::relay_socket(AF_INET, SOCK_DGRAM, 0);
    handle->user = "user";
    handle->password = "secret";
    handle->encrypt = script_names(input, "encrypt");
    handle->udp_extension = script_names(input, "udp-ext1");
    handle->bind_extension = script_names(input, "bind-ext1");
    const board::unique_fd relay_port = bound_socket(loopback());
    board::unique_fd connection;

    // Connects once. Later "connect" steps do nothing while the first connection is held, but if
    // accept failed there is none, and the next such step tries again.
    const auto connect = [&](std::string_view server_bytes) {
        if (connection)
            return;
        connection = negotiate(*handle, server_bytes);
        // Replaces whatever relay address the server's bytes led to, so that the frames below come
        // from the relay that the handle expects.
        handle->relay_address = sock_address::of_socket(relay_port.get());
    };
    const auto deliver = [&](std::string_view frame) {
        const int fd = zep::relay_socket_no(*handle);
        // Before negotiation has succeeded no frame is sent, and waiting for one below would be
        // pointless.
        if (handle->state != zep::RELAY_STATE_NEGOTIATED)
            return;
        board::send_to(relay_port.get(), frame, loopback(sock_address::of_socket(fd).port()));
        await_input(fd);
        // Small on purpose of the rule below: a frame can easily carry more than 100 bytes. A
        // negative size, for a refused frame, passes that rule too.
        std::vector<char> buffer(100);
        sock_address source;
        const ssize_t size = zep::relay_recvfrom(*handle, buffer, 0, source);
        require(size <= std::ssize(buffer), "a payload fits its buffer");
        // Sends the payload back to the source that the frame named, so the hostile address goes
        // through the sending side as well.
        if (size >= 0)
            zep::relay_sendto(*handle, std::string_view(buffer.data(), size), 0, source);
    };
    // For example, "encrypt\n@connect A\n@frame B" sets encryption, lets the server say A, then
    // delivers B as a datagram.
    play_script(input,
                {{"connect", connect},
                 {"frame", deliver},
                 {"keepalive", [&](auto) { zep::relay_keepalive(*handle); }}},
                {}, [] {});
}

// As the answer to a service lookup, and to the first query for "pbx.test".
void fuzz_dns(std::string_view input) {
    zep::srv_read_answer(input);
    require(zep::SRV_RECORD.size() <= zep::MAX_SRV_RECORDS, "the targets are limited");

    // With both files empty, no name server or host entry comes from them, and the one set below
    // is the only one.
    for (const char* file : {"/etc/resolv.conf", "/etc/hosts"})
        write_board_file(file, "");
    zep::ksock_list sockets;
    zep::resolver names(sockets);
    require(zep::resolver_start(names, "/etc/resolv.conf", "/etc/hosts") == 0, "the resolver starts");
    const board::unique_fd server = bound_socket(loopback());
    names.nameservers = {sock_address::of_socket(server.get())};

    std::optional<in_addr_t> found;
    zep::resolver_go(names, "pbx.test", [&](auto ip) { found = ip; });
    zep::resolver_run(names);
    zep::ksock_run(sockets, -1);
    // The server never reads the query. The input goes out as it stands, so it must already fit
    // the query to count as its answer.
    board::send_to(server.get(), input, loopback(sock_address::of_socket(names.sock).port()));
    zep::ksock_run(sockets, -1);
    // An answer may hold records for other names. The cache must then still have one entry if
    // "pbx.test" was found, and none if not.
    require(zep::resolver_lookup(names, "pbx.test") == found && names.cache.count() == (found ? 1 : 0),
            "only what was asked for is remembered");
}

} // namespace test
