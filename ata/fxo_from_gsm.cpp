// A call from the GSM network: it is forwarded at once to a configured number, or answered so that the
// caller can key a PIN and a number.

#include "cli.h"
#include "digit_map.h"
#include "fxo_handlers.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"
#include "star_cmd.h"

namespace ata {
namespace {

constexpr int first_key_seconds = 60;
constexpr int first_key_after_prompt_seconds = 15;
constexpr int first_key_without_login_seconds = 30;
constexpr int next_key_seconds = 5;
constexpr int pin_key_seconds = 15;
constexpr int wrong_pin_seconds = 2;
constexpr int answer_after_pound_seconds = 60;
constexpr int announcement_ms = 3500;
// The voice path of a GSM call takes a while to open after the answer.
constexpr int voice_path_ms = 1500;
constexpr int reply_to_pin_ms = 500;

constexpr std::size_t max_rpid_text = 127;

// "PSTN_FW_FAIL": what becomes of a forwarded caller when the SIP side is busy.
enum forward_failure { REJECT_CALL = 0, ANNOUNCE_BUSY = 1, OFFER_DIAL_TONE = 2 };

void play_once(fxo_channel& channel, std::string_view prompt, int delay_ms) {
    ivr(channel.player, prompt, false, delay_ms);
}

void answer(fxo_channel& channel, hook_up_flags flags) {
    fxo_hook_up(channel, flags);
    emit_event_to_gsm(channel, "GSMAnswer");
}

void send_call_party_id(fxo_channel& channel) {
    const auto number = std::exchange(channel.clip_number, std::nullopt);
    if (number && cid_fw_mode())
        unix_write(channel, strformat("RPID %s", *number).substr(0, max_rpid_text));
    channel.ring_seen = false;
}

// Whether a number is configured, which the call has then been forwarded to.
bool fxo_mode_predefined_dial(fxo_channel& channel) {
    const std::string number = line_setting(channel.id, "FW_NUM_TO_VOIP");
    if (number.empty())
        return false;
    channel.hook = OFF_HOOK_FORWARDED;
    unix_write(channel, "hd");
    send_call_party_id(channel);
    unix_write(channel, number);
    channel.forwarded = true;
    keepAlive(channel.group_cli.get());
    return true;
}

// The bytes sent to the agent: 0 for a star code, -1 on failure.
int fxo_dial_out(fxo_channel& channel, std::string number) {
    if (number.empty())
        return -1;
    dtmf_detect_close(channel);
    send_call_party_id(channel);
    int result = rewrite_number(channel, number, get_digit_map(channel, get_voip_dial_plan(channel.id)));
    if (result == PLAN_STAR_CODE)
        result = handle_star_cmd(channel, number);
    LOG_INFO("res=%d fxo dial out%s", result, number);
    return result == PLAN_STAR_CODE ? 0 : unix_write(channel, number);
}

// Forwarded, and still ringing

int waiting_on_gsm_incoming(fxo_channel& channel) {
    _ata_load_state(channel, fxo_waiting_answer_state, WAITING_ANSWER_SECONDS);
    return 0;
}

int waiting_on_busy_tone(fxo_channel& channel) {
    gen_tone(channel.player, TONE_STOP);
    if (channel.forwarded)
        return on_forward_busy(channel);
    hang_up(channel, "GSMReject");
    return 0;
}

void announce_busy(fxo_channel& channel) {
    answer(channel, HOOK_UP_SILENT);
    enter_idle(channel);
    play_once(channel, channel.vacant ? "/usr/au/not_found" : "/usr/au/busy", voice_path_ms);
    _ata_load_state(channel, fxo_idle_state, in_ms(announcement_ms), CLEARED, "HookDown");
}

// Keying a number

int on_dial_tone(fxo_channel& channel) {
    gen_tone(channel.player, TONE_DIAL);
    return 0;
}

int dial_on_not_login(fxo_channel& channel) {
    play_once(channel, "/usr/au/login_fail", voice_path_ms);
    _ata_load_state(channel, fxo_dial_state, first_key_without_login_seconds);
    return 0;
}

void take_key(fxo_channel& channel, std::string_view key) {
    stop_sounds(channel, TONE_SILENCE);
    append_key(channel, key);
}

int wait_for_next_key(fxo_channel& channel) {
    _ata_load_state(channel, fxo_dial_state, next_key_seconds, KEPT);
    return 0;
}

int dtmf_key_press(fxo_channel& channel, std::string_view key) {
    LOG_INFO("key=%s", key);
    take_key(channel, key);
    if (!is_number_complete(channel, get_voip_dial_plan(channel.id)))
        return wait_for_next_key(channel);
    LOG_INFO("dial out: %s", channel.scratch);
    if (fxo_dial_out(channel, channel.scratch) > 0)
        enter_calling(channel);
    else
        _ata_load_state(channel, star_cmd_state);
    return 0;
}

int dial_on_star(fxo_channel& channel, std::string_view key) {
    take_key(channel, key);
    return wait_for_next_key(channel);
}

int dial_on_pound(fxo_channel& channel, std::string_view key) {
    take_key(channel, key);
    fxo_dial_out(channel, channel.scratch);
    enter_calling(channel, answer_after_pound_seconds);
    return 0;
}

int dial_on_timeout(fxo_channel& channel) {
    if (channel.scratch.empty()) {
        gen_tone(channel.player, TONE_SILENCE);
        hang_up(channel, "GSMOutCall");
        return 0;
    }
    fxo_dial_out(channel, channel.scratch);
    enter_calling(channel);
    return 0;
}

// Keying a PIN

int start_pstn_auth(fxo_channel& channel) {
    answer(channel, HOOK_UP_LISTEN);
    _ata_load_state(channel, pstn_auth_state, pin_key_seconds);
    return 0;
}

// There is no second attempt: nothing may replace the timeout that ends the call.
bool pin_has_failed(const fxo_channel& channel) {
    return channel.timeout_event == "AuthFail";
}

int pstn_auth_on_dial_tone(fxo_channel& channel) {
    if (pin_has_failed(channel))
        return -1;
    _ata_load_state(channel, pstn_auth_state, in_ms(voice_path_ms), KEPT, "PSTNAuth");
    return 0;
}

int pstn_auth_prompt(fxo_channel& channel) {
    gen_tone(channel.player, TONE_STOP);
    play_once(channel, "/usr/au/passwd", voice_path_ms);
    _ata_load_state(channel, pstn_auth_state, pin_key_seconds, KEPT);
    return 0;
}

// A key cuts the prompt short. Gives the PIN to hold it against; none when the key does not count.
std::optional<std::string> begin_pin_key(fxo_channel& channel) {
    if (pin_has_failed(channel))
        return std::nullopt;
    stop_sounds(channel, TONE_STOP);
    return pstn_auth_passwd(channel.id);
}

int dtmf_key_press_in_pstn_auth(fxo_channel& channel, std::string_view key) {
    if (!begin_pin_key(channel))
        return -1;
    append_key(channel, key);
    _ata_load_state(channel, pstn_auth_state, pin_key_seconds, KEPT);
    return 0;
}

int pound_key_press_in_pstn_auth(fxo_channel& channel, std::string_view key) {
    const auto pin = begin_pin_key(channel);
    if (!pin)
        return -1;
    LOG_INFO("key=%s", key);
    if (channel.scratch != *pin) {
        play_once(channel, "/usr/au/wrong_pw", reply_to_pin_ms);
        _ata_load_state(channel, pstn_auth_state, wrong_pin_seconds, KEPT, "AuthFail");
        return 0;
    }
    play_once(channel, "/usr/au/enter", reply_to_pin_ms);
    if (fxo_mode_predefined_dial(channel)) {
        dtmf_detect_close(channel);
        enter_calling(channel);
    } else {
        _ata_load_state(channel, fxo_dial_state, first_key_after_prompt_seconds);
    }
    return 0;
}

// A caller who has begun the PIN may take their time over the rest.
int pstn_auth_on_timeout(fxo_channel& channel) {
    stop_sounds(channel, TONE_STOP);
    if (channel.scratch.empty()) {
        unix_write(channel, "hu");
        hang_up(channel, "GSMOutCall");
    }
    return 0;
}

// clang-format off
constexpr ata_state_entry<fxo_channel> waiting_answer_rows[] = {
    {"GSMIncoming",     waiting_on_gsm_incoming},
    {"GSMIdle",         fxo_drop_call},
    {"GSMDropCall",     fxo_drop_call},
    {"OnTimedOut",      fxo_drop_call},
    {"ZEPINFO_BZ_TONE", waiting_on_busy_tone},
    {"ZEPINFO_IDLE",    fxo_drop_call},
    {"ZEPINFO_CNT",     on_connected},
};

constexpr ata_state_entry<fxo_channel> dial_rows[] = {
    {"OnTimedOut",      dial_on_timeout},
    {"DTMFKeyPress",    dtmf_key_press},
    {"StarKeyPress",    dial_on_star},
    {"PoundKeyPress",   dial_on_pound},
    {"ZEPINFO_DL_TONE", on_dial_tone},
    {"ZEPINFO_WT_TONE", on_wait_tone},
    {"ZEPINFO_BZ_TONE", on_busy_tone},
    {"ZEPINFO_SS",      on_stop_sound},
    {"GSMDropCall",     fxo_drop_call},
    // Not for the second dial tone, which has to outlive the "idle" that ends the failed forward.
    {"ZEPINFO_IDLE",    fxo_drop_call},
    {"GSMIdle",         fxo_drop_call},
    {"NOTLoginIVR",     dial_on_not_login},
};
constexpr std::size_t dial2_row_count = std::size(dial_rows) - 3;

constexpr ata_state_entry<fxo_channel> pstn_auth_rows[] = {
    {"OnTimedOut",      pstn_auth_on_timeout},
    {"DTMFKeyPress",    dtmf_key_press_in_pstn_auth},
    {"StarKeyPress",    dtmf_key_press_in_pstn_auth},
    {"PoundKeyPress",   pound_key_press_in_pstn_auth},
    {"ZEPINFO_BZ_TONE", on_busy_tone},
    {"ZEPINFO_DL_TONE", pstn_auth_on_dial_tone},
    {"ZEPINFO_IDLE",    fxo_drop_call},
    {"GSMDropCall",     fxo_drop_call},
    {"PSTNAuth",        pstn_auth_prompt},
    {"AuthFail",        fxo_drop_call},
};

constexpr ata_state_entry<fxo_channel> star_cmd_rows[] = {
    {"ZEPINFO_BZ_TONE", on_busy_tone},
    {"ZEPINFO_IDLE",    fxo_drop_call},
    {"GSMDropCall",     fxo_drop_call},
};
// clang-format on

} // namespace

constexpr fxo_state fxo_waiting_answer_state{"FXO WAITING ANSWER STATE", waiting_answer_rows};
constexpr fxo_state fxo_dial_state{"FXO DIAL STATE", dial_rows};
constexpr fxo_state fxo_dial2_state{"FXO DIAL STATE", std::span(dial_rows).first(dial2_row_count)};
constexpr fxo_state pstn_auth_state{"PSTN AUTH STATE", pstn_auth_rows};
constexpr fxo_state star_cmd_state{"STAR CMD STATE", star_cmd_rows};

int idle_on_gsm_incoming(fxo_channel& channel) {
    // A late status of the call that is being told "busy".
    if (channel.hook != ON_HOOK)
        return -1;
    if (!channel.login) {
        gen_tone(channel.player, TONE_STOP);
        emit_event_to_gsm(channel, "GSMAnswer");
        _ata_load_state(channel, fxo_dial_state, in_ms(voice_path_ms), CLEARED, "NOTLoginIVR");
        return -1;
    }
    switch (admission_of(fw2voip_auth_mode(channel), pstn_trust_list_cmp(channel),
                         pstn_auth_passwd(channel.id).has_value())) {
    case REFUSE:
        hang_up(channel, "GSMReject");
        return -1;
    case ASK_FOR_PIN:
        return start_pstn_auth(channel);
    case ADMIT:
        break;
    }
    return fxo_mode_predefined_dial(channel) ? waiting_on_gsm_incoming(channel) : idle_on_user_dial(channel);
}

int idle_on_user_dial(fxo_channel& channel) {
    answer(channel, HOOK_UP_LISTEN);
    _ata_load_state(channel, fxo_dial_state, first_key_seconds);
    return 0;
}

int idle_on_hook_down(fxo_channel& channel) {
    stop_sounds(channel, TONE_STOP);
    emit_event_to_gsm(channel, "GSMOutCall");
    fxo_hook_down(channel);
    return 0;
}

int on_forward_busy(fxo_channel& channel) {
    unix_write(channel, "hu");
    switch (board::to_int(setting("PSTN_FW_FAIL"))) {
    case REJECT_CALL:
        hang_up(channel, "GSMReject");
        break;
    case ANNOUNCE_BUSY:
        announce_busy(channel);
        break;
    case OFFER_DIAL_TONE:
        idle_on_user_dial(channel);
        _ata_load_state(channel, fxo_dial2_state, first_key_after_prompt_seconds);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace ata
