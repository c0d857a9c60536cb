#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The arithmetic of the DTMF detector: eight resonant filters in 32-bit integers, at 8000 samples a second.
// A pattern has one bit for each frequency that is present, rows in its low half and columns in its high.

namespace ata {

constexpr std::size_t DTMF_FREQUENCIES = 8;

struct dtmf_decoder {
    using per_frequency = std::array<std::int32_t, DTMF_FREQUENCIES>;

    per_frequency filter_b{};
    per_frequency filter_a{};
    // The smoothed magnitudes of the filters' outputs, and of the input.
    per_frequency level{};
    std::int32_t average = 0;

    std::uint8_t last_pattern = 0;
    // The key last confirmed, and by how many samples.
    std::uint8_t pattern = 0;
    std::int32_t count = 0;
    // How many samples of another pattern a held key still survives.
    std::int32_t holdoff = 0;
};

// ITU-T G.711.
std::int16_t alaw2linear(std::uint8_t code);

// Takes one sample; whether it confirms a key.
bool dtmf_decode(dtmf_decoder& decoder, std::int16_t sample);

// To be called when no sample has confirmed a key for a while: the key, if it was held long enough.
std::optional<char> dtmf_release(dtmf_decoder& decoder);

} // namespace ata
