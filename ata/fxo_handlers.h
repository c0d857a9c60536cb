#pragma once

#include "fxo.h"
#include "fxo_state.h"

// What the states of the channel machine share. The functions that give an int are handlers.

namespace ata {

// Both directions (fxo_state.cpp).

// Ends whatever the last call has left behind, so that nothing of it reaches the next one.
void enter_idle(fxo_channel& channel);
void enter_calling(fxo_channel& channel, int timeout = NO_TIMEOUT);
// Puts both sides on hook; `gsm_event` tells the module how.
void hang_up(fxo_channel& channel, std::string_view gsm_event);
void stop_sounds(fxo_channel& channel, dsp_tone tone);
void append_key(fxo_channel& channel, std::string_view key);

int fxo_drop_call(fxo_channel& channel);
int on_busy_tone(fxo_channel& channel);
int on_stop_sound(fxo_channel& channel);
int on_wait_tone(fxo_channel& channel);
int on_connected(fxo_channel& channel);
int on_gsm_in_calling(fxo_channel& channel);

// Calls from the GSM network (fxo_from_gsm.cpp).

int idle_on_gsm_incoming(fxo_channel& channel);
int idle_on_user_dial(fxo_channel& channel);
int idle_on_hook_down(fxo_channel& channel);
int on_forward_busy(fxo_channel& channel);

// Calls from the SIP side (fxo_from_sip.cpp).

// The SIP caller keys no PIN or number any longer.
void stop_collecting(fxo_channel& channel);
void forget_sip_caller(fxo_channel& channel);

int on_caller_id(fxo_channel& channel, std::string_view text);
int idle_on_gateway_fw(fxo_channel& channel, std::string_view number);
int idle_on_ring(fxo_channel& channel);
int fxo_handle_protocal_dial(fxo_channel& channel, std::string_view text);

} // namespace ata
