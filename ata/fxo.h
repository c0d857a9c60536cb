#pragma once

#include "audio.h"
#include "callback.h"
#include "dial_plan.h"
#include "dtmf_detect.h"
#include "led.h"
#include "state_machine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ata {

struct controller;
struct group_cli;
struct group_svr;
struct gsm_module;
struct serial_port;
struct sms_udps;

// The values travel in the keep-alives of group mode.
enum hook_state { ON_HOOK = 0, OFF_HOOK = 1, OFF_HOOK_FORWARDED = 2 };

// One GSM port and its line of the SIP agent. `scratch` holds the keys of a number or PIN so far.
struct fxo_channel : ata_state_machine<fxo_channel> {
    fxo_channel(controller& owner, int channel_id);
    ~fxo_channel();

    controller& app;
    // From 0; configuration keys count from 1.
    const int id;

    zep_link link;
    audio_player player;
    board::sock_watch key_watch;
    dtmf_detector detector;
    int led_id = 0;
    std::unique_ptr<ata::led> led;

    // All null on a channel whose serial line did not open; the last three also where not configured.
    std::unique_ptr<serial_port> serial;
    std::unique_ptr<gsm_module> gsm;
    std::unique_ptr<sms_udps> sms_service;
    std::unique_ptr<ata::group_cli> group_cli;
    std::unique_ptr<ata::group_svr> group_svr;

    // The GSM callers and the SIP callers who may pass.
    struct {
        std::vector<std::string> pstn;
        std::vector<std::string> voip;
    } trust;

    bool login = false;
    hook_state hook = ON_HOOK;
    // Whether the last hook notice to the agent was "hd".
    bool hd_sent = false;
    dial_match plan;

    // A call from the GSM network.
    bool ring_seen = false;
    std::optional<std::string> clip_number;
    bool forwarded = false;
    bool vacant = false;

    // A call from the SIP side.
    std::string ci_number;
    std::string fw_number;
    std::optional<std::string> pdial_number;
    bool voip_auth = false;
    // The caller's keys come as texts from the agent, so the DSP's reports would count them twice.
    bool ignore_dsp_keys = false;
    int dial_tone_count = 0;
};

// Makes a channel, which `app` owns. Null when it failed; one that lacks only its GSM module stays
// registered, but has no state and ignores every event.
fxo_channel* fxo_create(controller& app, int id);

enum hook_up_flags {
    HOOK_UP_SILENT = 0,
    HOOK_UP_TELL = 1,
    // The controller itself answered a GSM caller, who is going to key digits.
    HOOK_UP_LISTEN = 0x8001,
};

void fxo_hook_up(fxo_channel& channel, hook_up_flags flags);
void fxo_hook_down(fxo_channel& channel);

// A key heard in the audio: 0 to 9, 10 for '*', 11 for '#'.
void fxo_channel_processKey(fxo_channel& channel, int key_code);

// Hands a key to the channel's machine.
void fxo_emit_key(fxo_channel& channel, char key);

// While this holds, keys stay out of the log.
bool collects_password(const fxo_channel& channel);

} // namespace ata
