#include "gsm_settings.h"

#include "console.h"
#include "fxo.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"
#include "svr.h"

#include "board/syscfg.h"

namespace ata {
namespace {

constexpr int poll_period_ms = 5000;
constexpr int repeat_period_ms = 10000;
constexpr int first_clir_check_ms = 20000;
constexpr int next_clir_check_ms = 3000;
constexpr int speed_pause_ms = 1500;
constexpr int band_pause_ms = 2000;
constexpr int clir_pause_ms = 3000;

// clang-format off
constexpr struct {
    std::string_view text;
    int pause_ms;
} default_settings[] = {
    {"AT+CSQ",         10000}, // the SIM needs a while before it takes SMS settings
    {"AT+CNMI=2,2,,1",  2000}, // hand over each SMS as it arrives
    {sms_mode == SMS_MODE_PDU ? "AT+CMGF=0" : "AT+CMGF=1", 3000},
    {"AT+CSQ",          1000},
    {"AT%NFI=0,-12,1",  1000},
    {"AT+CLIP=1",       1000}, // show who calls
    {"AT+CCFC=0,4",     5000}, // erase unconditional forwarding
    {"AT+CSQ",          1000},
    {"AT+SIDET=0",      1000}, // no side tone
};
// clang-format on

void gsm_set_default_settings(gsm_module& module) {
    if (module.defaults_sent || module.reg_state != REG_REGISTERED)
        return;
    module.defaults_sent = true;
    for (const auto& setting : default_settings)
        gsm_push_command(module, setting.text, setting.pause_ms);
    reset_cli_cf(module.owner.group_svr.get());
    if (board::getsyscfg("CALLER_ANONYMOUS") == "1") {
        gsm_push_command(module, "AT+CLIR=1", clir_pause_ms);
        start_timer(module.clir_timer);
    }
}

void get_gsm_info(gsm_module& module) {
    module.poll_toggle = !module.poll_toggle;
    gsm_set_default_settings(module);
    if (datalist_size(module.queue) <= 1)
        gsm_push_command(module, module.poll_toggle ? "AT+CREG?" : "AT+CSQ");
    start_timer(module.poll_timer);
}

void bps_setting(gsm_module& module) {
    gsm_repeat_command(module, SPEED_COMMAND, speed_pause_ms);
    start_timer(module.ipr_timer);
}

// Only SIMCOM modules have the command. An empty model is still to be learnt.
void gsm_band_setting(gsm_module& module) {
    const auto model = board::getsyscfg(line_key(module.owner.id, "GSM_MODULE"));
    if (!model || !(model->empty() || model->starts_with("SIMCOM")))
        return;
    if (!model->empty()) {
        gsm_repeat_command(module, strformat("AT+CBAND=\"%s\"", gsm_band()), band_pause_ms);
    }
    start_timer(module.band_timer);
}

void gsm_clir_checking(gsm_module& module) {
    gsm_repeat_command(module, "AT+CLIR?");
    set_timer_interval(module.clir_timer, next_clir_check_ms);
    start_timer(module.clir_timer);
}

} // namespace

void gsm_settings_init(gsm_module& module) {
    module.poll_timer = board::create_timer(poll_period_ms, [&module] { get_gsm_info(module); });
    module.ipr_timer = board::create_timer(repeat_period_ms, [&module] { bps_setting(module); });
    module.band_timer = board::create_timer(repeat_period_ms, [&module] { gsm_band_setting(module); });
    module.clir_timer = board::create_timer(first_clir_check_ms, [&module] { gsm_clir_checking(module); });
    start_timer(module.poll_timer);
    gsm_set_speed(module);
    start_timer(module.band_timer);
}

std::string gsm_band() {
    return board::getsyscfg("GSM_BAND").value_or(std::string(DEFAULT_BAND));
}

void gsm_set_speed(gsm_module& module) {
    gsm_push_command(module, SPEED_COMMAND, speed_pause_ms);
    start_timer(module.ipr_timer);
}

} // namespace ata
