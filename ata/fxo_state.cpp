// The states and steps that calls of both directions pass through.

#include "fxo_handlers.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"

namespace ata {
namespace {

constexpr int music_delay_ms = 500;

int on_music(fxo_channel& channel) {
    ivr(channel.player, "/usr/au/music", true, music_delay_ms);
    return 0;
}

int dtmf_key_press_in_calling(fxo_channel& channel, std::string_view key) {
    if (inband_dtmf())
        return 0;
    LOG_INFO("Key=%s", key);
    unix_write(channel, key);
    return 0;
}

// clang-format off
constexpr ata_state_entry<fxo_channel> idle_rows[] = {
    {"GSMIncoming", idle_on_gsm_incoming},
    {"USERDIAL",    idle_on_user_dial},
    {"ZEPINFO_RG",  idle_on_ring},
    {"ZEPINFO_CI",  on_caller_id},
    {"GateWayFW",   idle_on_gateway_fw},
    {"HookDown",    idle_on_hook_down},
};

constexpr ata_state_entry<fxo_channel> calling_rows[] = {
    {"DTMFKeyPress",    dtmf_key_press_in_calling},
    {"StarKeyPress",    dtmf_key_press_in_calling},
    {"PoundKeyPress",   dtmf_key_press_in_calling},
    {"OnTimedOut",      fxo_drop_call},
    {"ZEPINFO_BZ_TONE", on_busy_tone},
    {"ZEPINFO_IDLE",    fxo_drop_call},
    {"ZEPINFO_SS",      on_stop_sound},
    {"ZEPINFO_WT_TONE", on_wait_tone},
    {"GSMDropCall",     fxo_drop_call},
    {"ZEPINFO_CNT",     on_connected},
    {"PDIAL",           fxo_handle_protocal_dial},
    {"ZEPINFO_MUSIC",   on_music},
    {"GSMInCalling",    on_gsm_in_calling},
};
// clang-format on

} // namespace

constexpr fxo_state fxo_idle_state{"FXO IDLE STATE", idle_rows};
constexpr fxo_state fxo_calling_state{"FXO CALLING STATE", calling_rows};

void enter_idle(fxo_channel& channel) {
    forget_sip_caller(channel);
    channel.plan = {};
    dsp_stop_music(channel.player);
    _ata_load_state(channel, fxo_idle_state);
}

void enter_calling(fxo_channel& channel, int timeout) {
    stop_collecting(channel);
    _ata_load_state(channel, fxo_calling_state, timeout);
}

void hang_up(fxo_channel& channel, std::string_view gsm_event) {
    fxo_hook_down(channel);
    emit_event_to_gsm(channel, gsm_event);
    enter_idle(channel);
}

void stop_sounds(fxo_channel& channel, dsp_tone tone) {
    gen_tone(channel.player, tone);
    dsp_stop_music(channel.player);
}

void append_key(fxo_channel& channel, std::string_view key) {
    if (channel.scratch.size() < MAX_STATE_TEXT)
        channel.scratch += key;
}

int fxo_drop_call(fxo_channel& channel) {
    LOG_INFO("state=%s", channel.state_name());
    stop_sounds(channel, TONE_STOP);
    hang_up(channel, "GSMOutCall");
    return 0;
}

int on_busy_tone(fxo_channel& channel) {
    gen_tone(channel.player, TONE_STOP);
    if (channel.forwarded)
        return on_forward_busy(channel);
    hang_up(channel, "GSMOutCall");
    return 0;
}

int on_stop_sound(fxo_channel& channel) {
    stop_sounds(channel, TONE_SILENCE);
    return 0;
}

int on_wait_tone(fxo_channel& channel) {
    gen_tone(channel.player, TONE_RINGBACK);
    return 0;
}

int on_connected(fxo_channel& channel) {
    fxo_hook_up(channel, HOOK_UP_TELL);
    emit_event_to_gsm(channel, "GSMAnswer");
    enter_calling(channel);
    return 0;
}

int on_gsm_in_calling(fxo_channel& channel) {
    unix_write(channel, "hd");
    enter_calling(channel);
    return 0;
}

} // namespace ata
