#include "board/device.h"
#include "board/files.h"
#include "board/net.h"
#include "board/syscfg.h"
#include "sim/console.h"
#include "sim/key_link.h"
#include "tests/support/moved_clock.h"

#include <gmock/gmock.h>
#include <spandsp.h>

#include <array>
#include <memory>

namespace sim {
namespace {

using namespace std::literals;
using testing::Contains;
using testing::EndsWith;
using testing::HasSubstr;

class modem_test : public testing::Test {
protected:
    std::string ask(std::string_view line) {
        gsm.receive(std::string(line) + "\r\n");
        return gsm.take_output();
    }

    test::moved_clock clock;
    modem gsm;
};

TEST_F(modem_test, echoes_and_answers_what_its_model_knows) {
    EXPECT_EQ(ask("at+csq"), "at+csq\r\r\n+CSQ: 23,0\r\n\r\nOK\r\n");
    EXPECT_EQ(ask("ATE0"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(ask("AT+CSMINS?"), "\r\n+CSMINS: 0,1\r\n\r\nOK\r\n");
    for (const char* wrong : {"AT+NOSUCH", "AT%NFI=0,-12,1", "ATD123", "ATD1;H;", "AT+VTS=1", "AT+CMGS=x"})
        EXPECT_EQ(ask(wrong), "\r\nERROR\r\n") << wrong;

    gsm.set_model(modem_model::GTM900);
    EXPECT_EQ(ask("AT+CGMM"), "\r\nGTM900\r\n\r\nOK\r\n");
    EXPECT_EQ(ask("AT+CSMINS?"), "\r\nERROR\r\n");
}

TEST_F(modem_test, rings_until_it_is_answered) {
    const std::string ring = "\r\nRING\r\n\r\n+CLIP: \"5550100\",129,\"\",,\"\",0\r\n";
    ask("AT+CLIP=1");
    ASSERT_TRUE(gsm.ring("5550100"));
    EXPECT_EQ(gsm.take_output(), ring);
    EXPECT_THAT(ask("AT+CPAS"), HasSubstr("+CPAS: 3"));
    clock.advance(3s);
    EXPECT_EQ(gsm.take_output(), ring);

    ask("ATA");
    clock.advance(3s);
    EXPECT_EQ(ask("AT+CPAS"), "AT+CPAS\r\r\n+CPAS: 4\r\n\r\nOK\r\n");
    gsm.set_network(false);
    EXPECT_EQ(gsm.take_output(), "\r\nNO CARRIER\r\n");
    EXPECT_THAT(ask("ATD1;"), EndsWith("NO CARRIER\r\n"));
}

TEST_F(modem_test, prompts_for_a_pdu_and_checks_its_length) {
    const std::string pdu = "0011000B916407281553F80000AA0AE8329BFD4697D9EC37\x1A";
    EXPECT_EQ(ask("AT+CMGS=22"), "AT+CMGS=22\r\r\n> ");
    EXPECT_THAT(ask(pdu), HasSubstr("\r\nERROR\r\n"));

    gsm.fail_sends(1, send_failure::CMS_ERROR);
    for (const char* result : {"\r\n+CMS ERROR: 500\r\n", "\r\n+CMGS: 1\r\n\r\nOK\r\n"}) {
        ask("AT+CMGS=23");
        EXPECT_THAT(ask(pdu), HasSubstr(result));
    }
    EXPECT_THAT(gsm.take_events(),
                Contains(modem_event{modem_event::SMS_SENT, "+46708251358", "hellohello"}).Times(1));
}

// RFC 2781 2.1 gives D808 DF45 for U+12345.
TEST(sms_codec, keeps_a_surrogate_pair_whole) {
    EXPECT_EQ(decode_submit("0001000181F1000804D808DF45"), (sms{"1", "\U00012345"}));
    EXPECT_EQ(decode_submit("0001000181F1000802D808"), std::nullopt);
    EXPECT_THAT(encode_deliver({"1", std::string(66, 'x') + "\U00012345xxx"}, 7, 0),
                testing::ElementsAre(EndsWith("0078"), EndsWith("050003070202D808DF45007800780078")));
    EXPECT_THAT(encode_deliver({"1", "\xC3"}, 7, 0), testing::IsEmpty());
}

using block = std::array<std::uint8_t, 128>;

class vboard_test : public testing::Test {
protected:
    vboard_test() {
        board::serve_devices_with([this] { hardware->serve(); });
    }
    ~vboard_test() override { board::serve_devices_with(nullptr); }

    // Plays the beginning of a prompt file.
    static void play(const board::device& samples, std::string_view name) {
        const std::string sound = board::read_file(name).value();
        for (std::size_t at = 0; at < 800; at += 80) {
            block frame{1, 0, 40};
            for (std::size_t i = 0; i < 80; ++i)
                frame[6 + (i ^ 1)] = sound.at(at + i);
            ASSERT_EQ(samples.write(frame), 128);
        }
    }

    test::moved_clock clock;
    std::optional<virtual_board> hardware{2};
    console words{*hardware};
    modem& gsm = (*hardware)[1].gsm;
    board::device control = board::device::open("/dev/vpdspctl1", O_RDWR | O_NONBLOCK);
};

TEST_F(vboard_test, revives_a_silent_module_by_its_own_power_pin) {
    struct {
        std::int32_t pin = std::stoi(board::getsyscfg("GSM2_PW").value());
        std::array<std::uint8_t, 4> state{1};
    } record;
    const auto gpio = board::device::open("/dev/gpio", O_RDWR);
    gsm.set_silent(true);
    gsm.receive("AT\r");
    EXPECT_EQ(gsm.take_output(), "");

    ASSERT_EQ(gpio.control(1, record), 0);
    record.state[0] = 0xFF;
    ASSERT_EQ(gpio.control(0, record), 0);
    EXPECT_EQ(record.state[0], 1);
    record.state[0] = 0;
    ASSERT_EQ(gpio.control(1, record), 0);

    EXPECT_EQ(words.take_news(), "2: module restarted\n");
    EXPECT_TRUE(gsm.responsive() && !gsm.registered());
    clock.advance(2s);
    EXPECT_TRUE(gsm.registered());
}

TEST_F(vboard_test, tells_the_tones_and_prompts_that_are_played) {
    EXPECT_EQ(control.control(0x40045601, 2), 0);
    EXPECT_EQ(control.control(0x40045601, 0x80000000), 0);
    const auto samples = board::device::open("/dev/vpdsp1", O_WRONLY);
    EXPECT_EQ(samples.control(0x40045609, 0x00010050), 0);
    for (const char* name : {"digit/1", "digit/1", "music", "music"})
        play(samples, "/usr/au/"s + name + ".au");
    EXPECT_EQ(words.take_news(),
              "2: tone ringback\n2: tone off\n2: prompt digit/1\n2: prompt digit/1\n2: prompt music\n");
}

TEST_F(vboard_test, sounds_the_callers_keys_one_after_another) {
    const auto samples = board::device::open("/dev/vpdsp1", O_RDONLY | O_NONBLOCK);
    gsm.ring("");
    gsm.receive("ATA\r");
    ASSERT_EQ(words.execute("keys 2 55*#"), "ok\n");

    const std::unique_ptr<dtmf_rx_state_t, int (*)(dtmf_rx_state_t*)> detector(
        dtmf_rx_init(nullptr, nullptr, nullptr), dtmf_rx_free);
    for (const char* key : {"5", "5", "*", "#"}) {
        for (int turn = 0; turn < 5; ++turn, clock.advance(1s))
            hardware->serve(); // the next key waits for a slow reader
        std::vector<std::int16_t> sound;
        for (block frame{}; samples.read(frame) == 128;)
            for (int i = 0; i < 2 * frame[2]; ++i)
                sound.push_back(alaw_to_linear(frame[6 + (i ^ 1)]));
        dtmf_rx(detector.get(), sound.data(), static_cast<int>(sound.size()));
        char heard[8] = {};
        dtmf_rx_get(detector.get(), heard, sizeof heard - 1);
        EXPECT_STREQ(heard, key);
    }
}

TEST_F(vboard_test, turns_a_reported_key_into_a_record_only_while_it_collects_keys) {
    const board::unique_fd mg(::socket(AF_UNIX, SOCK_DGRAM, 0));
    for (const int mode : {1, 0}) {
        EXPECT_EQ(control.control(0x4004560F, mode), 0);
        for (const char* report : {"\x09#", "\x01#"})
            ASSERT_EQ(board::send_to(mg.get(), report, board::sock_address::local(KEY_LINK_PATH).value()), 2);
        hardware->serve();
        EXPECT_EQ(words.take_news(), mode == 1 ? "" : "2: key #\n");
    }

    block record{};
    EXPECT_EQ(control.read(record), 128);
    EXPECT_EQ(record, (block{0xEA, 0, 0, 0, 0, 0, 11}));
    EXPECT_EQ(control.read(record), -1);
}

TEST_F(vboard_test, fails_requests_as_a_driver_does) {
    EXPECT_EQ(control.control(0x1234), -1);
    EXPECT_EQ(errno, ENOTTY);

    board::serve_devices_with(nullptr);
    hardware.reset();
    block record{};
    EXPECT_EQ(control.read(record), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(control.control(0x40045601, 1), -1);
    EXPECT_FALSE(board::device::open("/dev/gpio", O_RDWR));
}

} // namespace
} // namespace sim
