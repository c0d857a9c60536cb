/*
 * Checks the client of a media gateway daemon at three levels: the byte records it reads and
 * writes, the choice of built-in codecs from a setting, and its exchanges with a simulated daemon.
 * The helpers build expected bytes in layers, with format records inside device records that
 * follow a hello. In the fixture's tests a session is created first and channels are opened in it;
 * the daemon is then told to answer the next request of some kind badly, or not at all. What
 * counts afterwards is the return value and whether the session still works.
 */
#include "zep/src/mgcli.h"
#include "zep/src/mgcodec.h"
#include "zep/src/options.h"

#include "board/syscfg.h"
#include "tests/support/hex.h"
#include "tests/support/media_daemon.h"

#include <gmock/gmock.h>

namespace zep {
namespace {

using namespace std::chrono_literals;
using sim::mg_packet;
using sim::mg_request;
using test::from_hex;
using testing::ElementsAre;
using testing::IsEmpty;

board::sock_address at(std::string_view host, std::uint16_t port) {
    return board::sock_address::ipv4(board::parse_ipv4(host).value(), port);
}

// Names take a fixed 32 bytes: "dsp" is padded with 29 NULs, and a longer name would be cut.
std::string name_field(std::string name) {
    name.resize(32);
    return name;
}

// The same format as a struct and as its 51-byte record. Integers are little-endian on the wire,
// so 8192 (0x2000) becomes 00200000 and 8000 (0x1f40) becomes 401f0000.
const media_fmt g729{"g729", 18, 8192, 8000, 10, 80, 2, 10};
const std::string g729_bytes =
    name_field("g729") + from_hex("12 00200000 00 401f0000 0a00 5000 0200 0a00 00");
const channel_info bare_channel{.id = 1, .media_type = MG_MEDIA_AUDIO, .mode = MG_MODE_SEND_RECEIVE};
// After id, media type and mode come four empty addresses of six bytes each, four for the host and
// two for the port, which makes 33 bytes in total.
const std::string bare_channel_bytes = from_hex("01000000 01000000 03") + std::string(24, '\0');

// The count is written as one raw byte. Where char is signed it cannot exceed 127, so the devices
// with 255 formats further down are put together without this helper.
std::string device_bytes(char type, const std::string& name, char formats) {
    std::string bytes = type + name_field(name) + formats;
    for (char count = 0; count < formats; ++count)
        bytes += g729_bytes;
    return bytes;
}

// Ends with the number of devices announced; the caller has to append that many device records, or
// leave them out to get a truncated hello.
std::string hello_reply(char devices) {
    return "\x02" + name_field("daemon") + from_hex("ff 07") + devices;
}

std::vector<std::string> names_of(const device_info& device) {
    std::vector<std::string> names(device.fmts.size());
    std::ranges::transform(device.fmts, names.begin(), &media_fmt::name);
    return names;
}

TEST(media_records, gateway_info_is_read_and_written) {
    const std::string name(32, 'n');
    const std::string bytes =
        name + from_hex("00 07 02") + device_bytes(1, "dsp", 1) + device_bytes(4, "fax", 0);
    std::string_view input = bytes;
    const auto info = decode_media_gateway_info(input).value();
    EXPECT_EQ(info.name, name);
    ASSERT_EQ(info.devices.size(), 2u);
    EXPECT_EQ(info.devices[0].type, "audio");
    EXPECT_EQ(info.devices[0].fmts.at(0).samples_per_frame, 80);
    EXPECT_EQ(info.devices[1].type, "data");
    EXPECT_EQ(encode_media_gateway_info(info), bytes);

    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // The copy is exactly as long as the cut input, so a read past its end leaves the buffer
        // instead of quietly finding the rest of the good bytes.
        const std::vector<char> cut(bytes.data(), bytes.data() + size);
        input = {cut.data(), size};
        EXPECT_FALSE(decode_media_gateway_info(input)) << size;
    }
}

TEST(media_records, formats_beyond_the_sixteenth_are_passed_over) {
    // The four surplus formats, 204 bytes, must still be consumed, or the second device would be
    // read from the wrong place and not be called "camera".
    const std::string bytes =
        hello_reply(2).substr(1) + device_bytes(1, "dsp", 20) + device_bytes(2, "camera", 0);
    std::string_view input = bytes;
    const auto info = decode_media_gateway_info(input).value();
    EXPECT_EQ(info.devices.at(0).fmts.size(), 16u);
    EXPECT_EQ(info.devices.at(1).name, "camera");
}

TEST(codec_preference, selects_and_orders_the_built_in_codecs) {
    options.gi_syscfg_type = CONFIG_FROM_STORE;
    EXPECT_THAT(names_of(build_mg_info(1, "mg")),
                ElementsAre("ulaw", "alaw", "g7231", "g729", "g729a", "g729ab", "gsm"));

    // Commas, colons and spaces separate names, and spaces around a separator do no harm. A
    // semicolon or an empty entry ends the list, so "ulaw,,g729" yields ulaw alone. Unknown names
    // are skipped, however long, case matters, and a repeated codec is taken once.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"g729, ulaw", {"g729", "ulaw"}},
        {" g729 g729a : alaw", {"g729", "g729a", "alaw"}},
        {"ulaw;g729", {"ulaw"}},
        {"ulaw,,g729", {"ulaw"}},
        {"ULAW", {}},
        {"gsm,gsm", {"gsm"}},
        {"!alaw,ulaw", {"ulaw"}},
        {std::string(100, 'x') + ",gsm", {"gsm"}},
    };
    for (const auto& [setting, codecs] : cases) {
        board::setsyscfg("P1_AUDIO_CODEC_PREFERENCE", setting);
        EXPECT_EQ(names_of(build_mg_info(1, "mg")), codecs) << setting;
    }
    // The options are global, so they are reset for the tests that run later.
    options = {};
}

class media_client : public testing::Test {
protected:
    // Returns a session whose channel 1 is open; enable() acts on that same channel and serves the
    // tests as a probe, giving 0 while the session works and -1 once it does not.
    mg_session_id open_session() {
        const auto id = mgcli_create_session(client.get());
        EXPECT_EQ(mgcli_open_channel(client.get(), id, bare_channel), 1);
        return id;
    }
    int enable(mg_session_id id) { return mgcli_set_channel_enable(client.get(), id, 1, MG_CHANNEL_ON); }

    // The daemon must be declared before the client: the client connects to it while being
    // constructed, and members are destroyed in reverse order.
    test::media_daemon daemon;
    std::unique_ptr<mgcli> client = create_mgcli("/tmp/mg0");
};

TEST_F(media_client, reaches_the_daemon_by_every_form_of_address) {
    const std::string tcp = daemon.listen_on_tcp();
    // Keeps the colon, so that it can be appended to a host. The malformed hosts below thus name a
    // port that does listen, and must be refused for their form.
    const std::string port = tcp.substr(tcp.find(':'));
    daemon.offer_codecs({"gsm", "alaw"});
    for (const std::string& address : {tcp, "tcp:" + tcp, std::string("unix:/tmp/mg1")}) {
        client = create_mgcli(address);
        ASSERT_TRUE(client) << address;
        EXPECT_THAT(names_of(mgcli_getinfo(client.get())->devices.at(0)), ElementsAre("gsm", "alaw"));
        EXPECT_EQ(enable(open_session()), 0);
    }
    for (const std::string& address :
         {"127.1" + port, "127.0.0.257" + port, "127.0..0.1" + port, "127.0.0.1x" + port, "localhost" + port,
          std::string("tcp:/tmp/mg0"), std::string("/tmp/mg9"), "/" + std::string(200, 'x'), std::string()})
        EXPECT_FALSE(create_mgcli(address)) << address;
}

TEST_F(media_client, is_not_made_from_a_bad_hello) {
    // In turn: an empty reply, one with another leading byte than a hello's 02, a hello that
    // announces a device but ends there, and a device of type 5.
    for (const std::string& reply : {std::string(), from_hex("00") + "busy", hello_reply(1),
                                     hello_reply(1) + device_bytes(5, "dsp", 0)}) {
        daemon.answer_next(mg_request::get_info, {mg_packet(reply)});
        EXPECT_FALSE(create_mgcli("/tmp/mg0")) << reply.size();
    }
    // The one connection left is that of the fixture's client, so the failed attempts have closed
    // theirs.
    EXPECT_EQ(daemon.connection_count(), 1u);
}

// Nineteen formats of one device already take more than a kilobyte.
TEST_F(media_client, is_made_from_a_hello_as_long_as_a_packet_can_be) {
    // The hello takes 36 bytes and each device 34 + 255 * 51 = 13039, which gives 65231 for five
    // devices. A sixth would exceed the 65535 checked below.
    std::string longest = hello_reply(5);
    for (int device = 0; device < 5; ++device) {
        longest += '\x01' + name_field("dsp" + std::to_string(device)) + '\xff';
        for (int format = 0; format < 255; ++format)
            longest += g729_bytes;
    }
    ASSERT_LE(longest.size(), UINT16_MAX);
    for (const std::string& reply :
         {hello_reply(2) + device_bytes(1, "dsp", 20) + device_bytes(2, "camera", 0), longest}) {
        daemon.answer_next(mg_request::get_info, {mg_packet(reply)});
        client = create_mgcli("/tmp/mg0");
        ASSERT_TRUE(client) << reply.size();
        const auto& devices = mgcli_getinfo(client.get())->devices;
        EXPECT_EQ(devices.at(0).fmts.size(), 16u);
        EXPECT_EQ(devices.back().name, reply == longest ? "dsp4" : "camera");
        EXPECT_EQ(enable(open_session()), 0);
    }
}

TEST_F(media_client, sends_each_request_in_its_wire_form) {
    daemon.offer_codecs({"g729"});
    const auto id = open_session();
    channel_info info = bare_channel;
    // Hosts and ports travel in network byte order, unlike the other integers: port 0x1234 is sent
    // as 1234 and 40000 as 9c40.
    info.local_rtp = at("10.0.0.1", 0x1234);
    info.local_rtcp = at("10.0.0.1", 0x1235);
    info.remote_rtp = at("192.168.1.200", 40000);
    info.remote_rtcp = at("192.168.1.200", 40001);
    info.fmt = g729;
    EXPECT_EQ(mgcli_set_channel_info(client.get(), id, 1, info), 0);
    EXPECT_EQ(mgcli_set_channel_enable(client.get(), id, 1, MG_CHANNEL_CONFERENCE), 0);
    EXPECT_EQ(mgcli_send_event(client.get(), {MG_EVENT_DTMF, id, 1, {101, '#'}}), 0);
    EXPECT_EQ(mgcli_set_session_attr(client.get(), id, "crypt", "ECM"), 0);

    const sim::mg_channel seen = daemon.channel();
    EXPECT_EQ(seen.codec(), "g729");
    EXPECT_EQ(seen.remote_rtp.text(), "192.168.1.200:40000");
    EXPECT_EQ(seen.enable, sim::mg_switch::conference);
    EXPECT_EQ(daemon.sessions().at(0).attributes.at("crypt"), "ECM");
    EXPECT_THAT(daemon.take_keys(), ElementsAre(test::media_daemon::sent_key{0, 101, '#'}));

    EXPECT_EQ(mgcli_close_channel(client.get(), id, 1), 0);
    // A set_channel_info request names the channel twice, once ahead of the record and once in it.
    // The event's payload has a two-byte length (0200, then 65 for 101 and 23 for '#'), whereas
    // attribute names and values have a length of one byte each.
    EXPECT_THAT(daemon.take_requests(),
                ElementsAre("\x01", "\x03" + bare_channel_bytes,
                            from_hex("05 01000000 01000000 01000000 03 0a000001 1234 0a000001 1235"
                                     "c0a801c8 9c40 c0a801c8 9c41") +
                                g729_bytes,
                            from_hex("07 01000000 02"), from_hex("0d 06 01000000 0200 65 23"),
                            from_hex("0f 05") + "crypt" + from_hex("03") + "ECM", from_hex("09 01000000")));
    EXPECT_FALSE(mgcli_get_channel_info(client.get(), id, 1));
}

TEST_F(media_client, keeps_the_daemons_record_of_a_channel) {
    const auto id = mgcli_create_session(client.get());
    // The daemon answers with channel 7 although 1 was asked for, and its number is the one that
    // counts from then on. Port 4e20 is 20000, and the 18 zero bytes are the three other
    // addresses, left empty.
    const std::string record = from_hex("07000000 01000000 03 0a000002 4e20") + std::string(18, '\0');
    daemon.answer_next(mg_request::open_channel, {mg_packet("\x04" + record)});
    ASSERT_EQ(mgcli_open_channel(client.get(), id, bare_channel), 7);
    const channel_info* cached = mgcli_get_channel_info(client.get(), id, 7);
    EXPECT_EQ(cached->local_rtp.text(), "10.0.0.2:20000");
    EXPECT_TRUE(cached->local_rtcp.empty());
    EXPECT_FALSE(cached->fmt);

    daemon.answer_next(mg_request::set_channel_info,
                       {mg_packet(from_hex("06 07000000") + record + g729_bytes)});
    // The request carries no format, so the clock rate found afterwards can have come from the
    // daemon's reply alone.
    ASSERT_EQ(mgcli_set_channel_info(client.get(), id, 7, bare_channel), 0);
    EXPECT_EQ(mgcli_get_channel_info(client.get(), id, 7)->fmt.value().clock_rate, 8000);
}

TEST_F(media_client, fails_on_a_malformed_reply_and_stays_in_step) {
    const auto id = open_session();
    // A good reply has 1 + 4 + 33 + 51 = 89 bytes. The cuts at 1, 4, 37 and 65 fall after the
    // code, inside the channel number, one byte short of the channel record and inside the format.
    // The last case is complete but has the code of another reply.
    const std::string good = from_hex("06 01000000") + bare_channel_bytes + g729_bytes;
    for (const std::string& reply :
         {std::string(), good.substr(0, 1), good.substr(0, 4), good.substr(0, 37), good.substr(0, 65),
          good + std::string(300, 'x'), std::string(0xFFFF, '\x06'), std::string(256, 'e'),
          "\x04" + good.substr(1)}) {
        daemon.answer_next(mg_request::set_channel_info, {mg_packet(reply)});
        EXPECT_EQ(mgcli_set_channel_info(client.get(), id, 1, bare_channel), -1) << reply.size();
        // The record from opening the channel survives the bad reply, and the next request must
        // get its own answer rather than leftovers of this one.
        EXPECT_FALSE(mgcli_get_channel_info(client.get(), id, 1)->local_rtp.empty());
        EXPECT_EQ(enable(id), 0);
    }
}

TEST_F(media_client, refuses_what_it_cannot_send_without_asking) {
    const auto id = open_session();
    // Discards the requests made by opening the session, so that the final check covers the
    // refused calls alone.
    daemon.take_requests();
    EXPECT_EQ(mgcli_close_channel(client.get(), id, 2), -1);
    EXPECT_EQ(mgcli_set_channel_info(client.get(), id, 2, bare_channel), -1);
    // A default format is refused, while a channel without a format, such as bare_channel, may be
    // sent.
    EXPECT_EQ(mgcli_set_channel_info(client.get(), id, 1, {.fmt = media_fmt()}), -1);
    // One more byte than a one-byte length can express.
    EXPECT_EQ(mgcli_set_session_attr(client.get(), id, "name", std::string(256, 'v')), -1);
    EXPECT_EQ(mgcli_send_event(client.get(), {MG_EVENT_DTMF, id, 1, std::string(249, 'k')}), -1);
    EXPECT_EQ(enable({}), -1);
    // The serial is genuine but the slot lies one past the last.
    EXPECT_EQ(enable({MG_MAX_SESSIONS, id.serial}), -1);
    EXPECT_EQ(mgcli_set_channel_enable(nullptr, id, 1, MG_CHANNEL_ON), -1);
    EXPECT_THAT(daemon.take_requests(), IsEmpty());
}

TEST_F(media_client, outlives_a_daemon_that_dies) {
    const mg_session_id unanswered = open_session(), half_answered = open_session(), idle = open_session();
    daemon.hang_up_on_next(mg_request::set_channel_enable);
    EXPECT_EQ(enable(unanswered), -1);
    // The packet announces five bytes and delivers one.
    daemon.answer_next(mg_request::set_channel_enable, {from_hex("0500 08"), true});
    EXPECT_EQ(enable(half_answered), -1);
    EXPECT_TRUE(mgcli_has_session(client.get(), idle));

    daemon.stop();
    for (const auto id : {unanswered, half_answered, idle}) {
        EXPECT_EQ(enable(id), -1);
        EXPECT_FALSE(mgcli_has_session(client.get(), id));
        // Closing a session that was lost still returns 0, unlike closing an id whose slot has
        // passed to another session, which returns -1.
        EXPECT_EQ(mgcli_close_session(client.get(), id), 0);
    }
    EXPECT_FALSE(mgcli_create_session(client.get()));
}

TEST_F(media_client, gives_up_a_session_that_is_not_answered) {
    // Shortened so that the test need not sit out the usual wait.
    client->timeout = 20ms;
    const auto id = mgcli_create_session(client.get());
    daemon.answer_next(mg_request::open_channel, {});
    EXPECT_EQ(mgcli_open_channel(client.get(), id, bare_channel), -1);
    EXPECT_FALSE(mgcli_has_session(client.get(), id));
    // The session must be gone at the daemon's end too, not just in the client's table.
    EXPECT_THAT(daemon.sessions(), IsEmpty());
}

TEST_F(media_client, never_takes_an_old_id_for_the_session_now_in_its_slot) {
    // This id comes from a client that is replaced below, so serials must differ between clients
    // as well as within one.
    const auto before_restart = open_session();
    daemon.start();
    client = create_mgcli("/tmp/mg0");
    const auto closed = open_session();
    mgcli_close_session(client.get(), closed);
    const auto current = open_session();

    for (const auto stale : {before_restart, closed}) {
        // Without a shared slot the checks below would prove nothing, since the serial is what has
        // to tell the ids apart.
        ASSERT_EQ(stale.slot, current.slot);
        EXPECT_EQ(enable(stale), -1);
        EXPECT_EQ(mgcli_close_session(client.get(), stale), -1);
    }
    // Had a stale id been accepted, the current session's channel would now be on.
    EXPECT_EQ(daemon.channel().enable, sim::mg_switch::off);
}

TEST_F(media_client, holds_sixteen_sessions_of_sixteen_channels) {
    mg_session_id id;
    for (int count = 0; count < 16; ++count)
        id = open_session();
    EXPECT_FALSE(mgcli_create_session(client.get()));
    // open_session() has already opened channel 1, so 16 is the last that fits and 17 is refused.
    for (int channel = 2; channel <= 17; ++channel)
        EXPECT_EQ(mgcli_open_channel(client.get(), id, {.id = channel}), channel <= 16 ? channel : -1);

    mgcli_close_session(client.get(), id);
    // The last session sat in slot 15, the only one free again after the close.
    EXPECT_EQ(open_session().slot, 15);
    // Destroying the client must close the connections of sessions that are still open.
    client.reset();
    EXPECT_EQ(daemon.connection_count(), 0u);
}

} // namespace
} // namespace zep
