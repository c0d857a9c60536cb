#include "dsp.h"

#include "sounds.h"

#include "board/format.h"

#include <utility>

namespace sim {
namespace {

using namespace std::chrono_literals;
using board::strformat;

enum control_request : std::uint32_t {
    SET_TONE = 0x40045601,
    GENERATE_KEY = 0x40045603,
    SET_CODEC = 0x40045609,
    SET_DETECTION_MODE = 0x4004560F,
    GPIO_OUTPUT = 0x40045647,
    GPIO_CONFIGURATION = 0x40045648,
    GPIO_INPUT = 0x40045652,
};

constexpr std::uint32_t alaw_codec = 0x00010050;
constexpr std::size_t gpio_record_size = 8;
constexpr std::uint32_t sip_side_off = 0;
constexpr std::uint32_t sip_side_on = 1;

constexpr std::pair<std::uint32_t, std::string_view> tone_names[] = {
    {0x80000000, "off"}, {0, "off"},          {1, "dial"},
    {2, "ringback"},     {0x80808004, "pin"}, {0x80808005, "number"},
};

// By key code. The generator counts differently from the detector.
constexpr std::string_view detected_keys = "0123456789*#ABCD";
constexpr std::string_view generated_keys = "?123456789*0#";

// Both devices deal in blocks of this size.
constexpr std::size_t block_size = 128;
constexpr std::size_t word_count_offset = 2;
constexpr std::size_t payload_offset = 6;
constexpr char sound_block = 1;
constexpr char key_block = '\xEA';
constexpr char from_gsm_side = 0x10;

// Longer than any gap that a detector may be set to wait for.
constexpr auto pause_between_keys = 200ms;

// Samples travel in little-endian words whose high byte is the earlier one.
std::string swap_pairs(std::string samples) {
    for (std::size_t i = 1; i < samples.size(); i += 2)
        std::swap(samples[i - 1], samples[i]);
    return samples;
}

std::string block_of_sound(const std::string& frame) {
    std::string block(block_size, 0);
    block[0] = sound_block;
    block[word_count_offset] = static_cast<char>(frame.size() / 2);
    return block.replace(payload_offset, frame.size(), swap_pairs(frame));
}

std::string block_of_key(char key, char flags) {
    std::string block(block_size, 0);
    block[0] = key_block;
    block[1] = flags;
    block[payload_offset] = static_cast<char>(detected_keys.find(key));
    return block;
}

std::string tone_name(std::uint32_t code) {
    for (const auto& [known, name] : tone_names)
        if (known == code)
            return std::string(name);
    return strformat("0x%x", code);
}

} // namespace

dsp::dsp(int id)
    : control_device_(strformat("/dev/vpdspctl%d", id), {std::bind_front(&dsp::control, this)}),
      sample_device_(strformat("/dev/vpdsp%d", id),
                     {std::bind_front(&dsp::control, this), std::bind_front(&dsp::hear, this)}) {}

void dsp::watch(std::vector<pollfd>& descriptors) const {
    control_device_.watch(descriptors);
    sample_device_.watch(descriptors);
}

void dsp::serve() {
    sample_device_.serve();
    control_device_.serve();
    press_next_key();
}

bool dsp::press_keys(std::string_view keys) {
    if (keys.find_first_not_of(detected_keys) != keys.npos)
        return false;
    keys_to_press_ += keys;
    return true;
}

void dsp::report_key(char key) {
    if (detected_keys.find(key) == detected_keys.npos)
        return;
    if (detects_sip_side_)
        control_device_.send(block_of_key(key, 0));
    else
        events_.push_back({dsp_event::KEY, {key}});
}

std::vector<dsp_event> dsp::take_events() {
    return std::exchange(events_, {});
}

int dsp::control(std::uint32_t request, std::string& argument) {
    const auto value = record_from<std::uint32_t>(argument);
    switch (request) {
    case SET_TONE:
        if (value)
            set_tone(*value);
        return value ? 0 : EINVAL;
    case GENERATE_KEY:
        if (const std::size_t code = value.value_or(0) & 0xFF; code > 0 && code < generated_keys.size())
            events_.push_back({dsp_event::KEY, {generated_keys[code]}});
        return 0;
    case SET_CODEC:
        last_prompt_ = {};
        return value == alaw_codec ? 0 : EINVAL;
    case SET_DETECTION_MODE:
        if (value)
            set_detection_mode(*value);
        return value ? 0 : EINVAL;
    case GPIO_OUTPUT:
    case GPIO_CONFIGURATION:
    case GPIO_INPUT:
        return argument.size() == gpio_record_size ? 0 : EINVAL;
    default:
        return ENOTTY;
    }
}

void dsp::set_tone(std::uint32_t code) {
    const std::string name = tone_name(code);
    if (std::exchange(tone_, name) != name)
        events_.push_back({dsp_event::TONE, name});
}

// The other modes concern the GSM side only.
void dsp::set_detection_mode(std::uint32_t mode) {
    detection_mode_ = mode;
    if (mode == sip_side_off || mode == sip_side_on)
        detects_sip_side_ = mode == sip_side_on;
}

// A prompt that plays in a loop is told once, a digit each time.
void dsp::hear(std::string_view block) {
    if (block.size() != block_size || block[0] != sound_block ||
        block[word_count_offset] != frame_samples / 2)
        return;
    const auto prompt =
        prompt_beginning_with(swap_pairs(std::string(block.substr(payload_offset, frame_samples))));
    if (prompt && (std::exchange(last_prompt_, *prompt) != *prompt || prompt->starts_with("digit/")))
        events_.push_back({dsp_event::PROMPT, std::string(*prompt)});
}

// A key's sound goes out at once, and the pause begins when it has been read. The reader tells keys apart by
// its own clock, so on a busy machine sound paced in real time would join them or split them.
void dsp::press_next_key() {
    if (key_sounding_) {
        key_sounding_ = sample_device_.has_unread_data();
        next_key_ = board::now() + pause_between_keys;
    }
    if (keys_to_press_.empty() || board::now() < next_key_)
        return;
    const char key = keys_to_press_.front();
    keys_to_press_.erase(0, 1);
    key_sounding_ = true;
    if (!sample_device_.has_reader()) {
        control_device_.send(block_of_key(key, from_gsm_side));
        return;
    }
    const std::string sound = key_sound(key);
    for (std::size_t at = 0; at < sound.size(); at += frame_samples)
        sample_device_.send(block_of_sound(sound.substr(at, frame_samples)));
}

} // namespace sim
