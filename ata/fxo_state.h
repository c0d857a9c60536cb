#pragma once

#include "state_machine.h"

// The states of the channel machine.

namespace ata {

struct fxo_channel;
using fxo_state = ata_state<fxo_channel>;

extern const fxo_state fxo_idle_state;
extern const fxo_state fxo_calling_state;

// A call from the GSM network.
extern const fxo_state fxo_waiting_answer_state;
extern const fxo_state pstn_auth_state;
extern const fxo_state fxo_dial_state;
extern const fxo_state fxo_dial2_state;
extern const fxo_state star_cmd_state;

// A call from the SIP side.
extern const fxo_state prepare_outgoing_call_state;
extern const fxo_state voip_auth_state;
extern const fxo_state voip_user_dialing_state;
extern const fxo_state voip_user_dialing2_state;

// A ringing GSM call renews this wait at every status poll.
constexpr int WAITING_ANSWER_SECONDS = 6;

} // namespace ata
