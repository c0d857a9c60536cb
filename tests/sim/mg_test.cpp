/*
 * Checks the voice echo at two levels. The mg_echo tests hand datagrams straight to an rtp_echo
 * and compare the packets that fall due, byte for byte. The mg_call tests send binary requests to
 * a session, which opens real sockets through rtp_ports, and then exchange datagrams with them.
 * Both move a clock by hand, so packet times are exact, and the order of receiving, advancing and
 * taking packets is part of each test.
 */
#include "sim/key_link.h"
#include "sim/mg_session.h"
#include "sim/rtp_echo.h"
#include "sim/rtp_ports.h"

#include "board/unique_fd.h"
#include "tests/support/hex.h"
#include "tests/support/moved_clock.h"

#include <gmock/gmock.h>
#include <poll.h>

namespace sim {
namespace {

using namespace std::chrono_literals;
using board::sock_address;
using test::from_hex;
using testing::ElementsAre;
using testing::IsEmpty;

// RTP version 2, payload type 8 without the marker bit, sequence number 1, timestamp 0, and the
// sender's id.
const std::string voice_header = from_hex("80 08 0001 00000000 11111111");

class mg_echo : public testing::Test {
protected:
    mg_echo() { echo.follow(channel); }

    // Moves the clock in one go, so a single call may return several packets.
    std::vector<std::string> packets_within(std::chrono::milliseconds time) {
        clock.advance(time);
        return echo.take_due_packets();
    }

    test::moved_clock clock;
    // 30 frames of 1 ms make a packet of 30 ms, which at 8 bytes of A-law per millisecond is 240
    // bytes.
    mg_channel channel{
        .format = mg_format{.name = "alaw", .payload_type = 8, .frames_per_packet = 30, .ms_per_frame = 1},
        .event_payload_type = 101,
        .enable = mg_switch::on};
    rtp_echo echo{0xAABBCCDD};
};

TEST_F(mg_echo, returns_voice_at_the_channels_packet_time) {
    // Three times 160 bytes come in and two times 240 go out, so the second input packet is split
    // between them.
    for (const char sample : {'a', 'b', 'c'})
        echo.receive(voice_header + std::string(160, sample));
    // The first packet does not wait for a full packet time. Its 88 is payload type 8 with the
    // marker bit, which starts a run of voice.
    EXPECT_THAT(packets_within(29ms), ElementsAre(from_hex("80 88 0000 00000000 aabbccdd") +
                                                  std::string(160, 'a') + std::string(80, 'b')));
    // The 30th millisecond brings the next packet. Its timestamp is 0xf0, or 240 samples after the
    // first.
    EXPECT_THAT(packets_within(1ms), ElementsAre(from_hex("80 08 0001 000000f0 aabbccdd") +
                                                 std::string(80, 'b') + std::string(160, 'c')));
    EXPECT_THAT(packets_within(60ms), IsEmpty());

    // After a pause, and wrapped in a contributing source, an extension and padding.
    echo.receive(from_hex("b1 08 0002 00000000 11111111 22222222 bede0001 33333333") + std::string(240, 'd') +
                 from_hex("0002"));
    // The pause uses up no sequence numbers, but the timestamp counts it: 120 ms at 8 samples each
    // are 960, or 0x3c0. The marker bit is set again.
    EXPECT_THAT(packets_within(30ms),
                ElementsAre(from_hex("80 88 0002 000003c0 aabbccdd") + std::string(240, 'd')));
}

TEST_F(mg_echo, returns_nothing_but_its_own_codec) {
    // Wrong in turn are the payload type, the RTP version, and an extension that claims 0xffff
    // words.
    for (const char* header : {"80 00 0001 00000000 11111111", "00 08 0001 00000000 11111111",
                               "90 08 0001 00000000 11111111 0000ffff"})
        echo.receive(from_hex(header) + std::string(240, 'x'));
    // Too short for a header, or claiming more than is there: 9f announces 15 contributing sources
    // and an extension, and a0 ends in a padding count of 255.
    for (const char* datagram : {"", "80", "9f 08 0001 00000000 11111111", "a0 08 0001 00000000 11111111 ff"})
        echo.receive(from_hex(datagram));
    EXPECT_THAT(packets_within(100ms), IsEmpty());
}

TEST_F(mg_echo, is_silent_while_off_in_conference_or_faxing) {
    mg_channel off = channel, conference = channel, fax = channel;
    off.enable = mg_switch::off;
    conference.enable = mg_switch::conference;
    fax.format = mg_format{.name = "t38fax"};
    for (const auto& silent : {off, conference, fax}) {
        // Voice that is still waiting when the channel falls silent must be dropped, and so must
        // voice that comes during the silence.
        echo.receive(voice_header + std::string(240, 'x'));
        echo.follow(silent);
        echo.receive(voice_header + std::string(240, 'x'));
        EXPECT_FALSE(echo.send_key(101, '1'));
        EXPECT_THAT(packets_within(100ms), IsEmpty());
        // Back on the working channel, nothing kept from before may come out.
        echo.follow(channel);
        EXPECT_THAT(packets_within(100ms), IsEmpty());
    }
}

TEST_F(mg_echo, sends_keys_one_after_the_other) {
    // No telephone event stands for 'x', so it is refused and takes no place in the queue.
    EXPECT_FALSE(echo.send_key(96, 'x'));
    EXPECT_TRUE(echo.send_key(96, '#'));
    EXPECT_TRUE(echo.send_key(96, '0'));
    // '#' is event 0x0b. Its timestamp stays at 0 while the duration grows by 240 for each 30 ms
    // up to 960, and the packet with the end bit (8a) is sent three times. The key '0' follows at
    // 210 ms, hence its timestamp of 1680, or 0x690.
    EXPECT_THAT(packets_within(210ms), ElementsAre(from_hex("80 e0 0000 00000000 aabbccdd 0b 0a 00f0"),
                                                   from_hex("80 60 0001 00000000 aabbccdd 0b 0a 01e0"),
                                                   from_hex("80 60 0002 00000000 aabbccdd 0b 0a 02d0"),
                                                   from_hex("80 60 0003 00000000 aabbccdd 0b 0a 03c0"),
                                                   from_hex("80 60 0004 00000000 aabbccdd 0b 8a 03c0"),
                                                   from_hex("80 60 0005 00000000 aabbccdd 0b 8a 03c0"),
                                                   from_hex("80 60 0006 00000000 aabbccdd 0b 8a 03c0"),
                                                   from_hex("80 e0 0007 00000690 aabbccdd 00 0a 00f0")));
}

TEST_F(mg_echo, reports_each_key_press_once) {
    const std::pair<const char*, std::optional<char>> packets[] = {
        {"80 e5 0001 00001000 11111111 05 0a 00a0", '5'},
        {"80 e5 0001 00001000 11111111 05 0a 00a0", {}},
        {"80 65 0002 00001000 11111111 05 8a 0140", {}},
        {"80 65 0003 00001000 11111111 05 8a 0140", {}},
        {"80 e5 0001 00001000 11111111 05 0a 00a0", '5'}, // replayed from a recording
        {"80 65 0009 00002000 11111111 05 8a 0140", '5'}, // all but its end was lost
        {"80 e5 000a 00003000 11111111 0a 0a 00a0", '*'},
        {"80 e5 000b 00004000 11111111 10 0a 00a0", {}}, // a hook flash
        {"80 e5 000c 00005000 11111111 01 0a", {}},
        {"80 e0 000d 00006000 11111111 01 0a 00a0", {}}, // another payload type
    };
    // The rows are one stream to one echo, which remembers the last key. Changing their order
    // changes what is expected of them.
    for (const auto& [packet, key] : packets)
        EXPECT_EQ(echo.receive(from_hex(packet)), key) << packet;
}

// A session with real sockets behind it.
class mg_call : public testing::Test {
protected:
    static board::unique_fd bound(const sock_address& address) {
        board::unique_fd fd(::socket(address.family(), SOCK_DGRAM, 0));
        EXPECT_EQ(::bind(fd.get(), address.get(), address.size()), 0);
        return fd;
    }
    // The limit of ten seconds makes a lost datagram fail the test instead of hanging it.
    static bool becomes_readable(int fd) {
        pollfd watched{.fd = fd, .events = POLLIN};
        return ::poll(&watched, 1, 10'000) == 1;
    }
    static std::string received(const board::unique_fd& fd) {
        std::string datagram(2048, '\0');
        datagram.resize(becomes_readable(fd.get()) ? ::recv(fd.get(), datagram.data(), datagram.size(), 0)
                                                   : 0);
        return datagram;
    }
    // The name fills 32 bytes, padded with zero bytes.
    static std::string format_bytes(std::string name, const char* payload_type) {
        name.resize(32);
        return name + from_hex(payload_type) + from_hex("00000000 00 401f0000 0800 0000 0a00 0100 00");
    }

    // Channel 1 must be open. Waiting for the datagram before work() keeps the test from running
    // ahead of the socket.
    void send_to_channel(const std::string& datagram) {
        board::send_to(peer.get(), datagram, session.state().channels.at(1).local_rtp);
        ASSERT_TRUE(becomes_readable(ports.descriptors().at(0)));
        ports.work();
    }

    const std::string no_addresses = std::string(24, '\0');
    // The first byte is the kind of request. A successful answer begins with the next number, here
    // 04 for 03, and a refusal with 0.
    const std::string open_request =
        from_hex("03 01000000 01000000 03") + std::string(18, '\0') + from_hex("7f000001 13c4");
    const std::string set_request = from_hex("05 01000000 01000000 01000000 03");

    test::moved_clock clock;
    board::unique_fd peer = bound(sock_address::ipv4(htonl(INADDR_LOOPBACK), 0));
    rtp_ports ports;
    // Holds a pointer to ports, which must therefore be declared earlier and so outlive it.
    mg_backend backend{g711_codecs(), std::bind_front(&rtp_ports::open, &ports)};
    mg_session session{backend, 2};
};

TEST_F(mg_call, echoes_on_the_port_that_it_names_and_passes_keys_to_the_board) {
    const std::string opened = session.answer(open_request);
    const int port = session.state().channels.at(1).local_rtp.port();
    const std::string loopback = from_hex("7f000001");
    // The channel names two addresses, its RTP port and the one after it, which is why the first
    // has to be even.
    const std::string head = from_hex("01000000 01000000 03") + loopback + to_network(port, 2) + loopback +
                             to_network(port + 1, 2);
    EXPECT_EQ(port % 2, 0);
    EXPECT_EQ(opened, "\x04" + head + std::string(12, '\0'));

    const std::string remote = loopback + to_network(sock_address::of_socket(peer.get()).port(), 2);
    const std::string settled = from_hex("06 01000000") + head + remote + remote + format_bytes("alaw", "08");
    EXPECT_EQ(
        session.answer(set_request + std::string(12, '\0') + remote + remote + format_bytes("alaw", "08")),
        settled);
    // Zero addresses leave the remote ones as they were, and "rfc2833" sets the payload type for
    // keys, 0x65 or 101, without replacing the voice format. So the answer is the same as before.
    EXPECT_EQ(session.answer(set_request + no_addresses + format_bytes("rfc2833", "65")), settled);
    EXPECT_EQ(session.answer(from_hex("07 01000000 01")), "\x08");

    send_to_channel(voice_header + std::string(160, 'v'));
    EXPECT_EQ(received(peer).substr(12), std::string(80, 'v'));
    // Of the 160 bytes received, 80 went out at once. The other 80 are due one packet time later.
    EXPECT_EQ(ports.wait_ms(), 10);

    send_to_channel(from_hex("80 e5 0002 00001000 11111111 01 0a 00a0")); // no board listens yet
    const auto vboard = bound(sock_address::local(KEY_LINK_PATH).value());
    send_to_channel(from_hex("80 e5 0003 00002000 11111111 07 0a 00a0"));
    // The first datagram here is key 7, so the key pressed before the board listened was not kept
    // for it.
    EXPECT_EQ(received(vboard), from_hex("02") + '7');

    EXPECT_EQ(session.answer(from_hex("0d 06 01000000 0200 65 2a")), "\x0e");
    clock.advance(10ms);
    ports.work();
    // 0x2a is '*', event 0x0a, and 0x50 is 80 samples, or 10 ms. The key goes out ahead of the
    // voice that was still waiting.
    EXPECT_EQ(received(peer).substr(12), from_hex("0a 0a 0050"));

    EXPECT_EQ(session.answer(from_hex("09 01000000")), "\x0a");
    EXPECT_THAT(ports.descriptors(), IsEmpty());
}

TEST_F(mg_call, refuses_bad_requests_and_accepts_fax_and_conference) {
    session.answer(open_request);
    // Among these are an empty request, a second opening of the same channel, one cut short, a
    // channel that was never opened, a length of ffff with two bytes behind it, and a codec that
    // the backend does not have.
    for (const std::string& request :
         {std::string(), from_hex("0b"), open_request, open_request.substr(0, 20), from_hex("07 02000000 01"),
          from_hex("07 01000000 03"), from_hex("0d 06 01000000 ffff 65 31"), from_hex("0f 05 61"),
          set_request + no_addresses + format_bytes("g729", "12")})
        EXPECT_EQ(session.answer(request).at(0), '\0') << testing::PrintToString(request);
    // The refused second opening must not leave another socket behind.
    EXPECT_EQ(ports.descriptors().size(), 1u);

    EXPECT_EQ(session.answer(set_request + no_addresses + format_bytes("t38fax", "00")).at(0), '\x06');
    EXPECT_EQ(session.answer(from_hex("07 01000000 02")), "\x08");
    // Switching to conference must not undo the fax format set just before.
    EXPECT_TRUE(session.state().channels.at(1).is_t38());
}

} // namespace
} // namespace sim
