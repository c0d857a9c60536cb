// A call from the SIP side: once the GSM module is known to be free and the caller is admitted, a number
// that is already known is dialled, or the caller keys one.

#include "digit_map.h"
#include "fxo_handlers.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"

namespace ata {
namespace {

constexpr int module_status_seconds = 12;
constexpr int pin_tone_delay_ms = 1000;
constexpr int pin_key_seconds = 15;
constexpr int dial_tone_seconds = 2;
constexpr int max_dial_tones = 15;
constexpr int next_key_seconds = 5;

// Whether the SIP call is answered as soon as the GSM side is dialled, there being no early media.
bool have_183() {
    return is_sip_endpoint() && setting("SIP_183") != "1";
}

int prepare_refuse(fxo_channel& channel) {
    unix_write(channel, "hu");
    enter_idle(channel);
    return 0;
}

// The call ends when the module cannot dial now, or will not dial this.
int dial_gsm(fxo_channel& channel, const std::string& number) {
    enter_calling(channel);
    if (emit_event_to_gsm(channel, "GSMDial", number) < 0 && channel.is_in(fxo_calling_state))
        return fxo_drop_call(channel);
    return 0;
}

// Keying a number

int wait_for_first_key(fxo_channel& channel, const fxo_state& state) {
    gen_tone(channel.player, TONE_DIALLING);
    if (++channel.dial_tone_count > max_dial_tones)
        return fxo_drop_call(channel);
    _ata_load_state(channel, state, dial_tone_seconds, CLEARED, "DIAL_TONE");
    return 0;
}

int user_dialing_on_dial_tone(fxo_channel& channel) {
    return wait_for_first_key(channel, *channel.state_table);
}

int dial_keyed_number(fxo_channel& channel) {
    const std::string number = channel.scratch;
    LOG_INFO("GSM dial out: %s", number);
    return dial_gsm(channel, number);
}

int dtmf_key_press_in_user_dialing(fxo_channel& channel, std::string_view key) {
    gen_tone(channel.player, TONE_STOP);
    append_key(channel, key);
    if (is_number_complete(channel, get_pstn_dial_plan(channel.id)))
        return dial_keyed_number(channel);
    _ata_load_state(channel, *channel.state_table, next_key_seconds, KEPT, "AutoDialOut");
    return 0;
}

int gsm_call_out(fxo_channel& channel) {
    if (channel.scratch.empty()) {
        LOG_CHECK_POINT();
        return fxo_drop_call(channel);
    }
    gen_tone(channel.player, TONE_STOP);
    return dial_keyed_number(channel);
}

// Admitted

// The number to dial without asking the caller. Those that hold for one call are used up.
std::optional<std::string> take_known_number(fxo_channel& channel) {
    if (channel.pdial_number)
        return std::exchange(channel.pdial_number, std::nullopt);
    if (!channel.fw_number.empty()) {
        std::string number = std::exchange(channel.fw_number, "");
        rewrite_number(channel, number, get_digit_map(channel, get_pstn_dial_plan(channel.id)));
        return number;
    }
    const std::string one_call_key = line_key(channel.id, "T_FW_NUM_TO_PSTN");
    std::string number = setting(one_call_key);
    if (number.empty())
        number = line_setting(channel.id, "FW_NUM_TO_PSTN");
    if (number.empty())
        return std::nullopt;
    board::setsyscfg(one_call_key, "");
    return number;
}

int start_gsm_call(fxo_channel& channel) {
    stop_collecting(channel);
    const auto number = take_known_number(channel);
    if (number && !is_dial_string(*number))
        return prepare_refuse(channel);

    const bool answer_now = have_183();
    fxo_hook_up(channel, answer_now ? HOOK_UP_TELL : HOOK_UP_SILENT);
    channel.ring_seen = false;
    if (number)
        return dial_gsm(channel, *number);
    gen_tone(channel.player, TONE_STOP);
    dtmf_decode_detect(channel.player.ctl_fd, true);
    return wait_for_first_key(channel, answer_now ? voip_user_dialing2_state : voip_user_dialing_state);
}

// Keying a PIN

// The call is answered so that the caller can hear the tone and key.
int start_voip_auth(fxo_channel& channel) {
    channel.voip_auth = true;
    unix_write(channel, "hd");
    _ata_load_state(channel, voip_auth_state, in_ms(pin_tone_delay_ms), CLEARED, "VoIPAuthToneStart");
    return 0;
}

int collect_pin(fxo_channel& channel) {
    dtmf_decode_detect(channel.player.ctl_fd, true);
    _ata_load_state(channel, voip_auth_state, pin_key_seconds);
    return 0;
}

int voip_auth_tone_start(fxo_channel& channel) {
    gen_tone(channel.player, TONE_STOP);
    gen_tone(channel.player, TONE_PIN_REQUEST);
    return collect_pin(channel);
}

int voip_auth_tone_stop(fxo_channel& channel) {
    gen_tone(channel.player, TONE_STOP);
    return collect_pin(channel);
}

// The PIN has been removed while the caller was keying it.
int admit_without_pin(fxo_channel& channel) {
    start_gsm_call(channel);
    return -1;
}

int dtmf_key_press_in_voip_auth(fxo_channel& channel, std::string_view key) {
    gen_tone(channel.player, TONE_STOP);
    if (!voip_auth_passwd(channel.id))
        return admit_without_pin(channel);
    append_key(channel, key);
    _ata_load_state(channel, voip_auth_state, pin_key_seconds, KEPT);
    return 0;
}

int pound_key_press_in_voip_auth(fxo_channel& channel, std::string_view key) {
    gen_tone(channel.player, TONE_STOP);
    const auto pin = voip_auth_passwd(channel.id);
    if (!pin)
        return admit_without_pin(channel);
    LOG_INFO("key=%s", key);
    return channel.scratch == *pin ? start_gsm_call(channel) : prepare_refuse(channel);
}

int voip_auth_on_timeout(fxo_channel& channel) {
    gen_tone(channel.player, TONE_STOP);
    return prepare_refuse(channel);
}

int prepare_on_gsm_idle(fxo_channel& channel) {
    const admission verdict = admission_of(fw2pstn_auth_mode(channel), voip_trust_list_cmp(channel),
                                           voip_auth_passwd(channel.id).has_value());
    if (verdict == REFUSE || disable_out(channel.id)) {
        prepare_refuse(channel);
        return -1;
    }
    return verdict == ASK_FOR_PIN ? start_voip_auth(channel) : start_gsm_call(channel);
}

// clang-format off
constexpr ata_state_entry<fxo_channel> prepare_rows[] = {
    {"GSMIdle",      prepare_on_gsm_idle},
    {"GSMInUsed",    prepare_refuse},
    {"GSMIncoming",  prepare_refuse},
    {"GSMInCalling", prepare_refuse},
    {"OnTimedOut",   prepare_refuse},
    {"ZEPINFO_IDLE", fxo_drop_call},
};

constexpr ata_state_entry<fxo_channel> voip_auth_rows[] = {
    {"DTMFKeyPress",      dtmf_key_press_in_voip_auth},
    {"StarKeyPress",      dtmf_key_press_in_voip_auth},
    {"PoundKeyPress",     pound_key_press_in_voip_auth},
    {"ZEPINFO_BZ_TONE",   on_busy_tone},
    {"ZEPINFO_IDLE",      fxo_drop_call},
    {"VoIPAuthToneStart", voip_auth_tone_start},
    {"VoIPAuthToneStop",  voip_auth_tone_stop},
    {"OnTimedOut",        voip_auth_on_timeout},
    {"GSMDropCall",       fxo_drop_call},
    {"PDIAL",             fxo_handle_protocal_dial},
};

constexpr ata_state_entry<fxo_channel> user_dialing_rows[] = {
    {"DTMFKeyPress",    dtmf_key_press_in_user_dialing},
    {"StarKeyPress",    dtmf_key_press_in_user_dialing},
    {"PoundKeyPress",   gsm_call_out},
    {"ZEPINFO_BZ_TONE", on_busy_tone},
    {"AutoDialOut",     gsm_call_out},
    {"OnTimedOut",      fxo_drop_call},
    {"ZEPINFO_IDLE",    fxo_drop_call},
    {"GSMInCalling",    on_gsm_in_calling},
    {"DIAL_TONE",       user_dialing_on_dial_tone},
    // Not for a SIP call that was answered at once: there it only confirms that answer.
    {"ZEPINFO_CNT",     on_connected},
};
constexpr std::size_t user_dialing2_row_count = std::size(user_dialing_rows) - 1;
// clang-format on

} // namespace

constexpr fxo_state prepare_outgoing_call_state{"PREPARE OUTGOING CALL STATE", prepare_rows};
constexpr fxo_state voip_auth_state{"VOIP AUTH STATE", voip_auth_rows};
constexpr fxo_state voip_user_dialing_state{"FXO USER DIALING STATE", user_dialing_rows};
constexpr fxo_state voip_user_dialing2_state{"FXO USER DIALING STATE",
                                             std::span(user_dialing_rows).first(user_dialing2_row_count)};

void stop_collecting(fxo_channel& channel) {
    if (channel.voip_auth || channel.dial_tone_count != 0)
        dtmf_decode_detect(channel.player.ctl_fd, false);
    channel.voip_auth = false;
    channel.ignore_dsp_keys = false;
    channel.dial_tone_count = 0;
}

void forget_sip_caller(fxo_channel& channel) {
    stop_collecting(channel);
    channel.ci_number.clear();
    channel.fw_number.clear();
}

int on_caller_id(fxo_channel& channel, std::string_view text) {
    channel.ci_number = parse_cid(text.empty() ? text : text.substr(1)).number;
    return 0;
}

int idle_on_gateway_fw(fxo_channel& channel, std::string_view number) {
    channel.fw_number = number.substr(0, MAX_NUMBER);
    return idle_on_ring(channel);
}

int idle_on_ring(fxo_channel& channel) {
    // A GSM caller is being told "busy", and the state's timeout has yet to end that call.
    if (channel.hook != ON_HOOK) {
        unix_write(channel, "hu");
        forget_sip_caller(channel);
        return 0;
    }
    if (channel.gsm->reg_state > 0) {
        gsm_push_command(*channel.gsm, "AT+CPAS");
        _ata_load_state(channel, prepare_outgoing_call_state, module_status_seconds);
        return 0;
    }
    if (is_h323_endpoint())
        unix_write(channel, "hd");
    emit_event_to_gsm(channel, "GSMOutCall");
    return prepare_refuse(channel);
}

int fxo_handle_protocal_dial(fxo_channel& channel, std::string_view text) {
    const std::string number = get_pdial_num(channel, text);
    if (number.empty())
        return 0;
    LOG_INFO("pstn dial out: %s", number);
    gen_tone(channel.player, TONE_STOP);
    return dial_gsm(channel, number);
}

} // namespace ata
