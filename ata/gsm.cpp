#include "gsm.h"

#include "controller.h"
#include "fxo_utils.h"
#include "gsm_settings.h"
#include "log.h"

#include "board/syscfg.h"

namespace ata {
namespace {

constexpr int default_power_pin = 5;
constexpr int power_step_s = 5;
constexpr int restart_delay_s = 1;
constexpr int idle_timeout_s = 30;
constexpr int dialing_check_s = 1;
constexpr int call_check_s = 2;
constexpr int cpas_period_ms = 1500;
constexpr std::size_t max_dial_string = 123; // in a command of 127 characters

int power_pin(const gsm_module& module) {
    const std::string pin = setting(strformat("GSM%d_PW", module.owner.id + 1));
    return pin.empty() ? default_power_pin : board::to_int(pin);
}

int enter(gsm_module& module, const ata_state<gsm_module>& state, int timeout_s, std::string_view event) {
    _ata_load_state(module, state, timeout_s, CLEARED, event);
    return 0;
}

int enter_idle(gsm_module& module) {
    return enter(module, gsm_idle_state, idle_timeout_s, "OnTimedOut");
}

int enter_dialing(gsm_module& module) {
    return enter(module, gsm_dialing_state, dialing_check_s, "GSMStatusCheck");
}

int enter_call(gsm_module& module) {
    return enter(module, gsm_incall_state, call_check_s, "GSMStatusCheck");
}

// Power and supervision

void forget_registration(gsm_module& module) {
    module.defaults_sent = false;
    module.reg_state = REG_UNKNOWN;
}

int gsm_power_h(gsm_module& module) {
    const int pin = power_pin(module);
    LOG_INFO("GSM=%d power h", module.owner.id + 1);
    LOG_INFO("GSM%d_PW=%d", module.owner.id + 1, pin);
    write_gpio(module.owner.app.gpio, pin, 1);
    module.in_power_pulse = true;
    forget_registration(module);
    emit_event_to_all_channels(module.owner.app.channels, module.owner.id, "OnInit");
    return enter(module, gsm_init_state, power_step_s, "GSMPWL");
}

int gsm_power_l(gsm_module& module) {
    write_gpio(module.owner.app.gpio, power_pin(module), 0);
    module.in_power_pulse = false;
    gsm_set_speed(module);
    start_timer(module.band_timer);
    module.last_cpas = CPAS_UNKNOWN;
    module.must_restart = false;
    return enter_idle(module);
}

// A module that talks before its pulse is spared it. A pulse that has begun runs its length: a power key held
// longer switches a module off again, and one let go early may not switch it on.
bool may_skip_pulse(const gsm_module& module) {
    return !module.must_restart && !module.in_power_pulse;
}

int gsm_init_heart_beat(gsm_module& module) {
    return may_skip_pulse(module) ? gsm_power_l(module) : 0;
}

int gsm_on_init(gsm_module& module) {
    forget_registration(module);
    gsm_set_speed(module);
    return enter(module, gsm_init_state, idle_timeout_s, "OnTimedOut");
}

int gsm_module_disconnect(gsm_module& module) {
    const bool had_call = !module.is_in(gsm_idle_state);
    board::setsyscfg(line_key(module.owner.id, "GSM_STATUS"), "LOGOUT");
    forget_registration(module);
    enter(module, gsm_init_state, restart_delay_s, "GSMPWH");
    if (had_call) {
        stop_timer(module.cpas_timer);
        // A module that speaks up in time is spared the pulse, and would keep the call.
        gsm_push_command(module, "ATH");
        ata_emit_event(module.owner, "GSMDropCall");
    }
    return 0;
}

int gsm_heart_beat(gsm_module& module) {
    if (line_setting(module.owner.id, "GSM_MODULE").empty())
        gsm_repeat_command(module, "AT+CGMM");
    return enter_idle(module);
}

int gsm_set_module(gsm_module& module, std::string_view model) {
    board::setsyscfg(line_key(module.owner.id, "GSM_MODULE"), model);
    if (may_skip_pulse(module) && (model.starts_with("GTM900") || model.starts_with("SIMCOM")))
        enter_idle(module);
    return gsm_push_command(module, "AT+CSMINS?");
}

// Calls

void gsm_state_checking(gsm_module& module) {
    gsm_repeat_command(module, "AT+CPAS");
    start_timer(module.cpas_timer);
}

int gsm_dial_out(gsm_module& module, std::string_view number) {
    if (!is_dial_string(number)) {
        LOG_FAILED();
        return -1;
    }
    start_timer(module.cpas_timer);
    gsm_push_command(module, strformat("ATD%s;", number));
    return enter_dialing(module);
}

int gsm_calling_status_check(gsm_module& module) {
    return module.last_cpas == CPAS_IN_CALL ? enter_call(module) : enter_dialing(module);
}

int gsm_in_call(gsm_module& module) {
    _ata_load_state(module, gsm_pre_incall_state);
    return 0;
}

int gsm_answer(gsm_module& module) {
    start_timer(module.cpas_timer);
    gsm_push_command(module, "ATA");
    return enter_call(module);
}

int gsm_out_call(gsm_module& module) {
    stop_timer(module.cpas_timer);
    module.last_cpas = CPAS_UNKNOWN;
    return enter_idle(module);
}

int gsm_drop_call(gsm_module& module) {
    gsm_push_command(module, "ATH");
    return gsm_out_call(module);
}

// A call that is not up yet is ended in the same way.
constexpr auto gsm_out_call2 = gsm_drop_call;
constexpr auto gsm_reject_call = gsm_drop_call;

int gsm_status_check(gsm_module& module) {
    if (module.last_cpas != CPAS_READY)
        return enter_call(module);
    ata_emit_event(module.owner, "GSMDropCall");
    return gsm_drop_call(module);
}

// clang-format off
constexpr ata_state_entry<gsm_module> init_rows[] = {
    {"ATCGMM",         gsm_set_module},
    {"GSMPWH",         gsm_power_h},
    {"GSMPWL",         gsm_power_l},
    {"GSMHeartBeat",   gsm_init_heart_beat},
};

constexpr ata_state_entry<gsm_module> idle_rows[] = {
    {"OnTimedOut",     gsm_module_disconnect},
    {"GSMDiscnt",      gsm_module_disconnect},
    {"GSMHeartBeat",   gsm_heart_beat},
    {"GSMInCall",      gsm_in_call},
    {"GSMDial",        gsm_dial_out},
    {"ATCGMM",         gsm_set_module},
    {"OnInit",         gsm_on_init},
};

constexpr ata_state_entry<gsm_module> dialing_rows[] = {
    {"GSMDiscnt",      gsm_module_disconnect},
    {"GSMOutCall",     gsm_out_call2},
    {"GSMStatusCheck", gsm_calling_status_check},
};

constexpr ata_state_entry<gsm_module> pre_incall_rows[] = {
    {"GSMDiscnt",      gsm_module_disconnect},
    {"GSMOutCall",     gsm_out_call},
    {"GSMIdle",        gsm_out_call2},
    {"GSMAnswer",      gsm_answer},
    {"GSMReject",      gsm_reject_call},
    {"OnInit",         gsm_on_init},
};

constexpr ata_state_entry<gsm_module> incall_rows[] = {
    {"GSMDiscnt",      gsm_module_disconnect},
    {"GSMOutCall",     gsm_drop_call},
    {"GSMAnswer",      gsm_answer},
    {"GSMReject",      gsm_reject_call},
    {"OnInit",         gsm_on_init},
    {"GSMStatusCheck", gsm_status_check},
};
// clang-format on

} // namespace

const ata_state<gsm_module> gsm_init_state{"GSM INIT STATE", init_rows};
const ata_state<gsm_module> gsm_idle_state{"GSM IDLE STATE", idle_rows};
const ata_state<gsm_module> gsm_dialing_state{"GSM DIALING STATE", dialing_rows};
const ata_state<gsm_module> gsm_pre_incall_state{"GSM PRE IN CALL STATE", pre_incall_rows};
const ata_state<gsm_module> gsm_incall_state{"GSM IN CALL STATE", incall_rows};

std::unique_ptr<gsm_module> gsm_init(fxo_channel& channel) {
    auto owned = std::make_unique<gsm_module>(channel);
    gsm_module& module = *owned;
    write_gpio(module.owner.app.gpio, power_pin(module), 0);
    gsm_queue_init(module);
    gsm_settings_init(module);
    gsm_push_command(module, "AT+CGMM");
    // The module outlives the controller, and so does a call that an earlier run has left up.
    if (line_setting(channel.id, "GSM_STATUS") == "LOGIN")
        gsm_push_command(module, "ATH");
    module.cpas_timer = board::create_timer(cpas_period_ms, [&module] { gsm_state_checking(module); });
    enter(module, gsm_init_state, power_step_s, "GSMPWH");
    return owned;
}

int emit_event_to_gsm(fxo_channel& channel, std::string_view event, std::string_view argument) {
    return channel.gsm ? ata_emit_event(*channel.gsm, event, argument) : -1;
}

// ITU-T V.250 6.3.1: keys, pause marks, and the separators that a module passes over.
bool is_dial_string(std::string_view number) {
    return number.size() <= max_dial_string && number.find_first_of("0123456789*#ABCD") != number.npos &&
           number.find_first_not_of("0123456789*#ABCD+,PpWw -.()/") == number.npos;
}

} // namespace ata
