// The DTMF detector on tones from spandsp, and what the player writes to the DSP.

#include "ata/dtmf_decode.h"
#include "ata_rig.h"
#include "tests/support/scratch_board.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include <spandsp.h>

namespace ata {
namespace {

using namespace std::chrono_literals;
using samples = std::vector<std::int16_t>;

constexpr int samples_per_ms = 8;
constexpr int frequencies[] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};

// Each key is followed by 100 ms of silence.
samples keyed(const std::string& keys, int dbm0, int ms) {
    dtmf_tx_state_t* generator = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(generator, dbm0, 0);
    dtmf_tx_set_timing(generator, ms, 100);
    dtmf_tx_put(generator, keys.c_str(), -1);
    samples sound(keys.size() * (ms + 100) * samples_per_ms);
    dtmf_tx(generator, sound.data(), static_cast<int>(sound.size()));
    dtmf_tx_free(generator);
    return sound;
}

// One second.
samples tones(std::initializer_list<int> hertz, double amplitude) {
    samples sound(1000 * samples_per_ms);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        double sum = 0;
        for (const int each : hertz)
            sum += amplitude * std::sin(2 * std::numbers::pi * each * static_cast<double>(i) / 8000);
        sound[i] = static_cast<std::int16_t>(std::clamp(sum, -32767.0, 32767.0));
    }
    return sound;
}

// The keys in a sound that has passed through A-law, with the default gap of 60 ms.
std::string keys_in(samples sound) {
    constexpr int gap = 60 * samples_per_ms;
    sound.resize(sound.size() + 2 * gap);
    dtmf_decoder decoder;
    std::string keys;
    int until_release = 0;
    for (const std::int16_t sample : sound) {
        if (dtmf_decode(decoder, alaw2linear(linear_to_alaw(sample))))
            until_release = gap;
        else if (--until_release == 0)
            if (const auto key = dtmf_release(decoder))
                keys += *key;
    }
    return keys;
}

TEST(dtmf_decoder, expands_alaw) {
    for (int code = 0; code < 256; ++code)
        ASSERT_EQ(alaw2linear(code), alaw_to_linear(code)) << code;
}

TEST(dtmf_decoder, finds_every_key_once) {
    for (int dbm0 = -3; dbm0 >= -18; --dbm0)
        EXPECT_EQ(keys_in(keyed("1234567890*##", dbm0, 50)), "1234567890*##") << dbm0;
    EXPECT_EQ(keys_in(keyed("5A", -10, 3000)), "5A");
}

TEST(dtmf_decoder, takes_nothing_else_for_a_key) {
    EXPECT_EQ(keys_in(keyed("1234567890*#", -15, 25)), "");
    EXPECT_EQ(keys_in(tones({697, 941, 1336}, 5000)), "");
    // The loudest is a square wave, which drives the filters as far as any input can.
    for (const int hertz : frequencies)
        for (const double amplitude : {3e3, 3e4, 3e8})
            EXPECT_EQ(keys_in(tones({hertz}, amplitude)), "") << hertz << " Hz at " << amplitude;

    for (const float dbm0 : {-30.0F, -15.0F, -3.0F}) {
        awgn_state_t* source = awgn_init_dbm0(nullptr, 1, dbm0);
        samples noise(10'000 * samples_per_ms);
        std::generate(noise.begin(), noise.end(), [source] { return awgn(source); });
        awgn_free(source);
        EXPECT_EQ(keys_in(noise), "") << dbm0;
    }
}

TEST(dtmf_detector, waits_for_the_configured_gap_within_its_limits) {
    for (const auto& [value, gap] : {std::pair{"10", 20ms}, {"45", 45ms}, {"250", 100ms}}) {
        test::ata_rig rig({{"DTMF_MIN_T_GAP", value}});
        rig.start();
        ata_emit_event(rig.channel(), "USERDIAL");
        rig.hardware[0].audio.press_keys("A7");
        rig.pass_until([&] { return !rig.hardware[0].audio.has_keys_to_press(); });
        rig.pass(gap - 1ms);
        EXPECT_EQ(rig.channel().scratch, "");
        rig.pass(1ms);
        EXPECT_EQ(rig.channel().scratch, "7");
    }
}

// The first channel's sample device is the test's own.
struct playback : testing::Test, test::ata_rig {
    playback() : ata_rig({}, 2) {
        power_on();
        device.emplace("/dev/vpdsp0", sim::device_server::driver{
                                          [](std::uint32_t, std::string&) { return 0; },
                                          [this](std::string_view frame) { frames.emplace_back(frame); }});
        board::serve_devices_with([this] { hardware.serve(), device->serve(); });
    }

    audio_player& player() { return channel().player; }

    std::optional<sim::device_server> device;
    test::texts frames;
};

TEST_F(playback, writes_a_sound_in_frames_with_its_byte_pairs_exchanged) {
    dsp_play_music(player(), std::string(160, 'x') + "abc", false);
    pass(39ms);
    EXPECT_EQ(frames.size(), 0);
    pass(1s);
    ASSERT_EQ(frames.size(), 3);
    std::string last("\x01\x00\x28\x02\x78\x00"
                     "ba\0c",
                     10);
    last.resize(128);
    EXPECT_EQ(frames[2], last);
}

TEST_F(playback, keeps_time_for_as_long_as_any_channel_plays) {
    dsp_play_music(player(), std::string(200, 'x'), true);
    dsp_play_music(channel(1).player, std::string(200, 'x'), true);
    dsp_stop_music(channel(1).player);
    pass(2s);
    EXPECT_EQ(frames.size(), 200);
    dsp_stop_music(player());
    EXPECT_FALSE(app->audio_dev.tick.running());
}

TEST_F(playback, prefers_the_prompt_in_the_boards_language) {
    test::write_board_file("/usr/au/hello.au", "default");
    test::write_board_file("/usr/au/hello.en", "english");
    test::configure({{"LANG", "en"}});
    EXPECT_EQ(load_file("/usr/au/hello", ""), "english");
    EXPECT_EQ(load_file("/usr/au/hello", "fr"), "default");
    EXPECT_EQ(load_file("/usr/au/missing", ""), std::nullopt);
}

TEST_F(playback, starts_a_prompt_after_its_delay_unless_it_is_stopped_first) {
    ivr(player(), "/usr/au/busy", false, -1);
    pass(499ms);
    dsp_stop_music(player());
    pass(1s);
    EXPECT_EQ(frames.size(), 0);

    ivr(player(), "/usr/au/busy", false, -1);
    pass(540ms);
    EXPECT_EQ(frames.size(), 4);
}

} // namespace
} // namespace ata
