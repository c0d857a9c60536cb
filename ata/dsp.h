#pragma once

#include "board/device.h"

#include <array>
#include <cstdint>

// The DSP driver: the requests and records of a channel's control device and sample device.

namespace ata {

enum dsp_tone : std::uint32_t {
    TONE_SILENCE = 0,
    TONE_DIAL = 1,
    TONE_RINGBACK = 2,
    TONE_STOP = 0x80000000,
    TONE_PIN_REQUEST = 0x80808004,
    TONE_DIALLING = 0x80808005,
};

// Every record of the two devices has this size. Its 16-bit fields are little-endian.
using dsp_block = std::array<std::uint8_t, 128>;

// A block of A-law sound. Each word holds two samples, the earlier one in its high byte.
namespace dsp_frame {
constexpr std::size_t KIND = 0;
constexpr std::size_t WORDS = 2;
constexpr std::size_t SEQUENCE = 3;
constexpr std::size_t TIMESTAMP = 4;
constexpr std::size_t SOUND = 6;
constexpr std::size_t MAX_WORDS = 61;

constexpr std::size_t offset_of_sample(std::size_t index) {
    return SOUND + (index ^ 1);
}
} // namespace dsp_frame

// A key that the DSP has heard.
namespace dsp_key_event {
constexpr std::size_t FLAGS = 0;
constexpr std::size_t KEY = 6;
constexpr std::uint8_t KIND = 0xEA;
// Heard in the audio that the software detector listens to.
constexpr std::uint16_t FROM_LINE = 0x1000;
} // namespace dsp_key_event

constexpr std::uint16_t word_at(const dsp_block& block, std::size_t offset) {
    return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

constexpr void set_word_at(dsp_block& block, std::size_t offset, std::uint16_t word) {
    block[offset] = static_cast<std::uint8_t>(word);
    block[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

// As ioctl(2).
int dsp_set_codec(const board::device& dsp_fd);

// These and the GPIO requests give 0, or -1 after logging the failure.
int dsp_set_tone(const board::device& ctl_fd, std::uint32_t code);
int dsp_send_dtmf(const board::device& ctl_fd, std::uint32_t key_code);

// Switches the DSP's detection of the GSM side's keys on (the normal mode) or off.
void dtmf_encode_detect(const board::device& ctl_fd, bool on);
// Makes the DSP report the SIP side's keys, or brings the normal mode back.
void dtmf_decode_detect(const board::device& ctl_fd, bool collect);

int vpdsp_gpio_config(const board::device& ctl_fd);
int vpdsp_gpio_ctl(const board::device& ctl_fd, int pin, bool level);
// The pin's state, or -1.
int vpdsp_gpio_get_state(const board::device& ctl_fd, std::uint16_t pin);

} // namespace ata
