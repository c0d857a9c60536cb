#include "dtmf_decode.h"

#include <algorithm>
#include <cstdlib>

namespace ata {
namespace {

constexpr std::int32_t q12_one = 4096;

// -cos(2 pi f / 8000) for 697, 770, 852, 941, 1209, 1336, 1477 and 1633 Hz.
constexpr dtmf_decoder::per_frequency dtmf_coefficients = {-3497, -3369, -3212, -3027,
                                                           -2384, -2040, -1635, -1164};
constexpr std::int32_t damping = 3853;

constexpr std::int32_t input_scale = 8;
constexpr std::int32_t average_smoothing = 128;
constexpr std::int32_t level_smoothing = 64;
constexpr std::int32_t min_level = 341;

// In samples: after 10 ms a key survives 20 ms of dropouts, and after 30 ms it counts.
constexpr std::int32_t settled_count = 80;
constexpr std::int32_t tolerated_dropout = 160;
constexpr std::int32_t min_key_count = 240;

// By pattern: the key of one row and one column, or 0.
constexpr auto dtmf_keymap = [] {
    constexpr const char* keypad[] = {"123A", "456B", "789C", "*0#D"};
    std::array<char, 256> keys{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            keys[0x01 << row | 0x10 << column] = keypad[row][column];
    return keys;
}();

// Runs the filters; the pattern of the frequencies that stand out.
std::uint8_t filter(dtmf_decoder& decoder, std::int32_t x) {
    decoder.average += (std::abs(x) - decoder.average) / average_smoothing;
    for (std::size_t i = 0; i < DTMF_FREQUENCIES; ++i) {
        const std::int32_t diff = x - decoder.filter_a[i];
        const std::int32_t damped = damping * diff / q12_one;
        const std::int32_t u = x + damped;
        const std::int32_t e = dtmf_coefficients[i] * (u - decoder.filter_b[i]) / q12_one;
        decoder.filter_a[i] = decoder.filter_b[i] + e;
        decoder.filter_b[i] = u + e;
        decoder.level[i] += (std::abs(diff - damped) - decoder.level[i]) / level_smoothing;
    }

    const std::int32_t threshold = std::max(min_level, decoder.average);
    unsigned pattern = 0;
    for (std::size_t i = 0; i < DTMF_FREQUENCIES; ++i)
        pattern |= (decoder.level[i] > threshold ? 1U : 0U) << i;
    return static_cast<std::uint8_t>(pattern);
}

} // namespace

std::int16_t alaw2linear(std::uint8_t code) {
    const int bits = code ^ 0x55;
    const int segment = bits >> 4 & 7;
    const int step = (bits & 0x0F) << 4 | 8;
    const int magnitude = segment == 0 ? step : (step | 0x100) << (segment - 1);
    return static_cast<std::int16_t>(bits & 0x80 ? magnitude : -magnitude);
}

bool dtmf_decode(dtmf_decoder& decoder, std::int16_t sample) {
    const std::uint8_t pattern = filter(decoder, sample / input_scale);
    if (pattern != decoder.last_pattern) {
        if (decoder.holdoff > 0) {
            --decoder.holdoff;
        } else {
            decoder.last_pattern = pattern;
            decoder.count = std::max(decoder.count - 1, 0);
        }
        return false;
    }
    if (!dtmf_keymap[pattern])
        return false;
    decoder.pattern = pattern;
    if (decoder.count < INT32_MAX && ++decoder.count == settled_count)
        decoder.holdoff = tolerated_dropout;
    return true;
}

std::optional<char> dtmf_release(dtmf_decoder& decoder) {
    const auto key =
        decoder.count > min_key_count ? std::optional(dtmf_keymap[decoder.pattern]) : std::nullopt;
    decoder.pattern = decoder.last_pattern = 0;
    decoder.count = decoder.holdoff = 0;
    return key;
}

} // namespace ata
