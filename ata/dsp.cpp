#include "dsp.h"

#include "fxo_utils.h"
#include "log.h"

#include <initializer_list>

namespace ata {
namespace {

enum dsp_request : std::uint32_t {
    DSP_TONE = 0x40045601,
    DSP_DTMF_GENERATION = 0x40045603,
    DSP_CODEC = 0x40045609,
    DSP_DETECTION_MODE = 0x4004560F,
    DSP_GPIO_OUTPUT = 0x40045647,
    DSP_GPIO_CONFIG = 0x40045648,
    DSP_GPIO_INPUT = 0x40045652,
};

enum detection_mode : std::uint32_t {
    DETECT_SIP_SIDE_OFF = 0,
    DETECT_SIP_SIDE = 1,
    DETECT_GSM_SIDE_OFF = 2,
    DETECT_GSM_SIDE_IN_BAND = 3,
    DETECT_GSM_SIDE_OUT_OF_BAND = 7,
};

// A-law in frames of 80 bytes.
constexpr std::uint32_t codec = 0x00010050;
constexpr std::uint32_t dtmf_key_base = 0x8100;
constexpr std::uint16_t gpio_lines = 0x03C0;
constexpr int pins_per_bank = 16;

using gpio_record = std::array<std::uint16_t, 4>;

detection_mode normal_mode() {
    return inband_dtmf() ? DETECT_GSM_SIDE_IN_BAND : DETECT_GSM_SIDE_OUT_OF_BAND;
}

void set_detection(const board::device& ctl_fd, std::initializer_list<detection_mode> modes) {
    for (const detection_mode mode : modes)
        if (ctl_fd.control(DSP_DETECTION_MODE, mode) < 0)
            LOG_SYS_ERROR();
}

} // namespace

int dsp_set_codec(const board::device& dsp_fd) {
    return dsp_fd.control(DSP_CODEC, codec);
}

int dsp_set_tone(const board::device& ctl_fd, std::uint32_t code) {
    return CHECKED(ctl_fd.control(DSP_TONE, code));
}

// The request without a key stops the one before.
int dsp_send_dtmf(const board::device& ctl_fd, std::uint32_t key_code) {
    if (CHECKED(ctl_fd.control(DSP_DTMF_GENERATION)) < 0)
        return -1;
    return CHECKED(ctl_fd.control(DSP_DTMF_GENERATION, dtmf_key_base + key_code));
}

void dtmf_encode_detect(const board::device& ctl_fd, bool on) {
    set_detection(ctl_fd, {DETECT_GSM_SIDE_OFF});
    if (on)
        set_detection(ctl_fd, {normal_mode()});
}

void dtmf_decode_detect(const board::device& ctl_fd, bool collect) {
    set_detection(ctl_fd,
                  {DETECT_GSM_SIDE_OFF, DETECT_SIP_SIDE_OFF, collect ? DETECT_SIP_SIDE : normal_mode()});
}

int vpdsp_gpio_config(const board::device& ctl_fd) {
    gpio_record record{0, gpio_lines};
    return CHECKED(ctl_fd.control(DSP_GPIO_CONFIG, record));
}

int vpdsp_gpio_ctl(const board::device& ctl_fd, int pin, bool level) {
    const auto mask = static_cast<std::uint16_t>(1 << pin % pins_per_bank);
    gpio_record record{static_cast<std::uint16_t>(pin / pins_per_bank), mask,
                       level ? mask : std::uint16_t{0}};
    return CHECKED(ctl_fd.control(DSP_GPIO_OUTPUT, record));
}

int vpdsp_gpio_get_state(const board::device& ctl_fd, std::uint16_t pin) {
    gpio_record record{pin};
    return CHECKED(ctl_fd.control(DSP_GPIO_INPUT, record)) < 0 ? -1 : record[1];
}

} // namespace ata
