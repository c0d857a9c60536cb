/*
 * Synthesises the simulated board's sounds: keys as DTMF tones from spandsp, and voice prompts as
 * beeps told apart by their pitch. A name's place in prompt_names fixes its pitch. Both the
 * installed files and the lookup table come from beep(), so a prompt being played is recognised by
 * comparing its first frame byte for byte.
 */
#include "sounds.h"

#include "board_files.h"

#include "board/format.h"

#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace sim {
namespace {

constexpr int samples_per_ms = 8;

// Twice the shortest key that a detector takes, so that no cut through it leaves two keys.
constexpr int key_ms = 60;
constexpr int key_silence_ms = 40;
constexpr int key_level_dbm0 = -10;

constexpr std::string_view prompt_names[] = {
    "busy",    "enter",   "login_fail", "music",   "not_found", "passwd",  "wrong_pw", "digit/0", "digit/1",
    "digit/2", "digit/3", "digit/4",    "digit/5", "digit/6",   "digit/7", "digit/8",  "digit/9", "digit/dot",
};
constexpr int prompt_ms = 300;
constexpr double lowest_pitch_hz = 400;
constexpr double pitch_step_hz = 10;
constexpr double prompt_amplitude = 8000;

std::string to_alaw(const std::vector<std::int16_t>& samples) {
    std::string sound(samples.size(), 0);
    std::transform(samples.begin(), samples.end(), sound.begin(), linear_to_alaw);
    return sound;
}

// It swells during its first frame, which therefore occurs nowhere else.
std::string beep(std::size_t number, std::size_t length) {
    // The phase advance for each sample, in radians. Prompt 0 sounds at 400 Hz and prompt 17, the
    // last, at 570 Hz.
    const double step = 2 * std::numbers::pi * (lowest_pitch_hz + pitch_step_hz * number) / SAMPLE_RATE;
    std::vector<std::int16_t> samples(length);
    // A sample depends on its index but not on the length, so a beep of 80 samples equals the
    // beginning of one of 2400. At sample 40 the gain is half its final value.
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = static_cast<std::int16_t>(prompt_amplitude * std::min(i, frame_samples) / frame_samples *
                                               std::sin(step * i));
    return to_alaw(samples);
}

} // namespace

std::string key_sound(char key) {
    const std::unique_ptr<dtmf_tx_state_t, int (*)(dtmf_tx_state_t*)> generator(dtmf_tx_init(nullptr),
                                                                                dtmf_tx_free);
    dtmf_tx_set_level(generator.get(), key_level_dbm0, 0);
    dtmf_tx_set_timing(generator.get(), key_ms, key_silence_ms);
    dtmf_tx_put(generator.get(), &key, 1);
    // 60 ms of tone and 40 ms of silence make 800 samples, ten frames. Whatever the generator
    // leaves unfilled stays zero.
    std::vector<std::int16_t> samples((key_ms + key_silence_ms) * samples_per_ms);
    dtmf_tx(generator.get(), samples.data(), static_cast<int>(samples.size()));
    return to_alaw(samples);
}

void install_prompts() {
    for (std::size_t i = 0; i < std::size(prompt_names); ++i)
        install_file(board::strformat("/usr/au/%s.au", prompt_names[i]), beep(i, prompt_ms * samples_per_ms));
}

std::optional<std::string_view> prompt_beginning_with(std::string_view frame) {
    // Made at the first call and kept. std::less<> lets the map be searched with a view, without
    // building a string for each frame.
    static const auto beginnings = [] {
        std::map<std::string, std::string_view, std::less<>> names;
        for (std::size_t i = 0; i < std::size(prompt_names); ++i)
            names[beep(i, frame_samples)] = prompt_names[i];
        return names;
    }();
    const auto found = beginnings.find(frame);
    return found == beginnings.end() ? std::nullopt : std::optional(found->second);
}

} // namespace sim
