#pragma once

#include "device_server.h"

#include "board/clock.h"

namespace sim {

// What the GSM side of a channel hears.
struct dsp_event {
    enum kind_type {
        TONE,   // `text` is "dial", "ringback", "pin", "number", "off", or the code of any other
        PROMPT, // `text` is its name, such as "busy" or "digit/7"
        KEY,    // `text` is the key that the DSP generates
    };

    kind_type kind = TONE;
    std::string text;

    bool operator==(const dsp_event&) const = default;
};

// One channel of the DSP: its control device and its sample device.
class dsp {
public:
    explicit dsp(int id);

    void watch(std::vector<pollfd>& descriptors) const;
    void serve();

    // Keys of the GSM party, about five a second. They are tones for a reader of the sample device; without
    // one the DSP detects them itself. False when one is no key.
    bool press_keys(std::string_view keys);
    bool has_keys_to_press() const { return !keys_to_press_.empty(); }
    // A key of the SIP party. It is a key record while the DSP is told to detect that side's keys, and
    // otherwise a sound for the GSM party.
    void report_key(char key);

    std::vector<dsp_event> take_events();
    // The last DTMF detection mode that was set.
    std::uint32_t detection_mode() const { return detection_mode_; }

private:
    int control(std::uint32_t request, std::string& argument);
    void set_tone(std::uint32_t code);
    void set_detection_mode(std::uint32_t mode);
    void hear(std::string_view block);
    void press_next_key();

    device_server control_device_;
    device_server sample_device_;
    std::uint32_t detection_mode_ = 0;
    bool detects_sip_side_ = false;
    std::string tone_ = "off";
    std::string_view last_prompt_;
    std::string keys_to_press_;
    board::time_point next_key_;
    bool key_sounding_ = false;
    std::vector<dsp_event> events_;
};

} // namespace sim
