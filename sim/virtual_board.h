#pragma once

#include "dsp.h"
#include "modem.h"
#include "serial_line.h"

#include <deque>
#include <map>

namespace sim {

// The hardware of a gateway, made beneath BOARD_ROOT. Nothing in it waits, so it can share a thread with the
// code that uses it: see board::serve_devices_with.
class virtual_board {
public:
    struct channel {
        explicit channel(int id);

        modem gsm;
        dsp audio;
        serial_line line;
    };

    // Throws when a part cannot be made, and without a BOARD_ROOT.
    explicit virtual_board(int channel_count);

    int channel_count() const { return static_cast<int>(channels_.size()); }
    channel& operator[](int id) { return channels_.at(id); }

    void watch(std::vector<pollfd>& descriptors) const;
    // Does what is due. True when a module has spoken, and so may have more to say.
    bool serve();

    bool pin_is_high(int pin) const { return pins_.contains(pin) && pins_.at(pin); }
    // The board's programs that have run since the last call, such as "reboot" or "set_gain 0".
    std::vector<std::string> take_program_runs();

private:
    int control_gpio(std::uint32_t request, std::string& argument);
    void set_pin(int pin, bool high);
    void pass_on_reported_keys();

    device_server gpio_;
    std::deque<channel> channels_;
    std::map<int, bool> pins_;
    board::unique_fd key_link_;
    board::unique_fd program_runs_;
};

} // namespace sim
