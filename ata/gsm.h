#pragma once

#include "gsm_queue.h"
#include "state_machine.h"

#include <memory>
#include <string_view>

// The state machine that powers a channel's GSM module, keeps it alive, and dials, answers and hangs up.

namespace ata {

struct fxo_channel;

// Values of `reg_state`.
constexpr int REG_UNKNOWN = -1;
constexpr int REG_NONE = 0;
constexpr int REG_REGISTERED = 1;

// Values of `last_cpas`: the activity status of 3GPP TS 27.007 8.1.
constexpr int CPAS_UNKNOWN = -1;
constexpr int CPAS_READY = 0;
constexpr int CPAS_RINGING = 3;
constexpr int CPAS_IN_CALL = 4;

struct gsm_module : ata_state_machine<gsm_module>, gsm_queue {
    explicit gsm_module(fxo_channel& channel) : owner(channel) {}

    fxo_channel& owner;
    board::timer poll_timer;
    board::timer cpas_timer; // runs during calls
    // Each of these three repeats a setting until the module has shown that it took it.
    board::timer ipr_timer;
    board::timer band_timer;
    board::timer clir_timer;
    int reg_state = REG_UNKNOWN;
    bool failure_reported = false; // the agent's last news of the module is "HWF"
    bool defaults_sent = false;
    bool poll_toggle = false;
    bool must_restart = false;   // the coming power pulse is due even if the module talks
    bool in_power_pulse = false; // the power pin is high, until the pulse has lasted its length
    int last_cpas = CPAS_UNKNOWN;
};

extern const ata_state<gsm_module> gsm_init_state;
extern const ata_state<gsm_module> gsm_idle_state;
extern const ata_state<gsm_module> gsm_dialing_state;
extern const ata_state<gsm_module> gsm_pre_incall_state;
extern const ata_state<gsm_module> gsm_incall_state;

// Starts the module of a channel whose serial line is open.
std::unique_ptr<gsm_module> gsm_init(fxo_channel& channel);

// The handler's result; -1 when the channel has no module or its state does not list the event. "GSMDial"
// also gives -1, and dials nothing, when its argument is not a dial string.
int emit_event_to_gsm(fxo_channel& channel, std::string_view event, std::string_view argument = {});

// Whether a text is a number that "ATD" can carry whole and that cannot turn it into another command.
bool is_dial_string(std::string_view number);

} // namespace ata
