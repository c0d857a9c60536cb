#include "console_lines.h"

#include "callback.h"
#include "console.h"
#include "controller.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "gsm_settings.h"
#include "log.h"
#include "pdu.h"
#include "sms.h"
#include "svr.h"

#include "board/syscfg.h"
#include "board/text.h"

namespace ata {
namespace {

// "+CREG", 3GPP TS 27.007 7.2.
constexpr int creg_home = 1;
constexpr int creg_roaming = 5;

constexpr int clir_reset_pause_ms = 2000;

// Whether a line goes on to count as an SMS body and as a sign of life.
enum line_result { GO_ON, STOP };

// What follows a beginning of that length, whatever the line has there.
std::string_view after(std::string_view line, std::string_view beginning) {
    return line.substr(std::min(beginning.size(), line.size()));
}

std::optional<int> number_after(std::string_view line, char mark) {
    const auto rest = board::cut(line, mark).tail;
    return rest ? std::optional(board::to_int(*rest)) : std::nullopt;
}

bool no_carrier_in_waiting_answer_reboot() {
    return board::getsyscfg("NO_CARRIER_REBOOT") == "1";
}

line_result on_ring(fxo_channel& channel, std::string_view) {
    if (disable_in(channel.id)) {
        ata_emit_event(channel, "GSMDropCall");
        gsm_push_command(*channel.gsm, "ATH");
        return STOP;
    }
    channel.clip_number.reset();
    reset_cli_cf(channel.group_svr.get());
    channel.gsm->reg_state = REG_REGISTERED;
    // The call is reported by the answers to "AT+CPAS", when its "+CLIP" has had time to arrive.
    channel.ring_seen = true;
    start_timer(channel.gsm->cpas_timer);
    return GO_ON;
}

line_result on_model(fxo_channel& channel, std::string_view line) {
    emit_event_to_gsm(channel, "ATCGMM", line);
    return GO_ON;
}

line_result on_call_end(fxo_channel& channel, std::string_view) {
    const bool answered = channel.hd_sent; // dropping the call clears it
    ata_emit_event(channel, "GSMDropCall");
    emit_event_to_gsm(channel, "GSMOutCall");
    channel.gsm->reg_state = REG_REGISTERED;
    if (!answered && no_carrier_in_waiting_answer_reboot()) {
        channel.gsm->must_restart = true;
        gsm_no_response(*channel.serial);
    }
    return GO_ON;
}

line_result on_registration(fxo_channel& channel, std::string_view line) {
    const auto status = number_after(line, ',');
    if (!status)
        return GO_ON;
    const bool registered = *status == creg_home || *status == creg_roaming;
    const int reg_state = registered ? REG_REGISTERED : REG_NONE;
    // A call sets `reg_state` without a word to the agent, whose line would then stay out of service.
    if (channel.gsm->reg_state != reg_state || (registered && channel.gsm->failure_reported)) {
        board::setsyscfg(line_key(channel.id, "GSM_STATUS"), registered ? "LOGIN" : "LOGOUT");
        channel.gsm->reg_state = reg_state;
        channel.gsm->failure_reported = !registered;
        unix_write(channel, registered ? "HWS" : "HWF");
    }
    return GO_ON;
}

line_result on_signal(fxo_channel& channel, std::string_view line) {
    const auto fields = board::cut(line, ',');
    if (const auto strength = board::cut(fields.head, ':').tail; fields.tail && strength)
        board::setsyscfg(line_key(channel.id, "GSM_SIGNAL"), *strength);
    return GO_ON;
}

line_result on_activity(fxo_channel& channel, std::string_view line) {
    const auto status = number_after(line, ':');
    if (!status)
        return GO_ON;
    const int previous = std::exchange(channel.gsm->last_cpas, *status);
    if (status == CPAS_READY) {
        emit_event_to_gsm(channel, "GSMIdle");
        ata_emit_event(channel, "GSMIdle");
    } else if (status == CPAS_IN_CALL && previous != CPAS_IN_CALL) {
        ata_emit_event(channel, "GSMInCalling");
    } else if (status == CPAS_RINGING && channel.ring_seen) {
        emit_event_to_gsm(channel, "GSMInCall");
        ata_emit_event(channel, "GSMIncoming");
    } else {
        ata_emit_event(channel, "GSMInUsed");
    }
    return GO_ON;
}

line_result on_sms_header(fxo_channel& channel, std::string_view line) {
    if (sms_mode == SMS_MODE_TEXT) {
        // The sender keeps its quotes: an answer is addressed with them.
        const std::size_t closing = line.find('"', line.find('"') + 1);
        channel.serial->cmt_header =
            after(closing == line.npos ? line : line.substr(0, closing + 1), "+CMT: ");
    }
    channel.serial->sms_next = true;
    return STOP;
}

line_result on_caller_id(fxo_channel& channel, std::string_view line) {
    if (const auto quoted = board::cut(after(line, "+CLIP:"), '"').tail) {
        channel.clip_number = board::without_controls(board::cut(*quoted, '"').head);
        LOG_INFO("CID=%s", channel.clip_number);
    }
    return GO_ON;
}

line_result on_speed_echo(fxo_channel& channel, std::string_view) {
    stop_timer(channel.gsm->ipr_timer);
    return GO_ON;
}

// The echo of the command as it was sent, closing quote included: an empty band is a band too.
line_result on_band_echo(fxo_channel& channel, std::string_view line) {
    if (after(line, "AT+CBAND=\"").starts_with(gsm_band() + '"'))
        stop_timer(channel.gsm->band_timer);
    return GO_ON;
}

line_result on_restriction(fxo_channel& channel, std::string_view line) {
    stop_timer(channel.gsm->clir_timer);
    // The subscription cannot withhold its number, and the network would refuse every call that asks to.
    if (after(line, "+CLIR: n,").starts_with('0'))
        gsm_push_command(*channel.gsm, "AT+CLIR=0", clir_reset_pause_ms);
    return GO_ON;
}

line_result on_sim_status(fxo_channel& channel, std::string_view line) {
    const int inserted = number_after(line, ',').value_or(-1);
    if (inserted == 0 || inserted == 1)
        board::setsyscfg(line_key(channel.id, "GSM_SIM"), inserted == 1 ? "INSERTED" : "NOT INSERTED");
    return GO_ON;
}

// The first row that a line begins with, in any case, acts.
// clang-format off
constexpr struct {
    std::string_view prefix;
    line_result (*handler)(fxo_channel&, std::string_view line);
} module_lines[] = {
    {"RING",        on_ring},
    {"GTM900",      on_model},
    {"SIMCOM",      on_model},
    {"NO CARRIER",  on_call_end},
    {"NO ANSWER",   on_call_end},
    {"BUSY",        on_call_end},
    {"+CREG",       on_registration},
    {"+CSQ",        on_signal},
    {"+CPAS",       on_activity},
    {"+CMT",        on_sms_header},
    {"+CLIP",       on_caller_id},
    {SPEED_COMMAND, on_speed_echo},
    {"AT+CBAND",    on_band_echo},
    {"+CLIR",       on_restriction},
    {"+CSMINS",     on_sim_status},
};
// clang-format on

// A call that the module never began has no end to report either (ITU-T V.250 6.3.1).
void track_dial_result(serial_port& port, std::string_view line) {
    if (board::trim(line).empty() || !std::exchange(port.dial_echoed, line.starts_with("ATD")))
        return;
    if (line.starts_with("ERROR") || line.starts_with("+CME ERROR") || line.starts_with("NO DIALTONE"))
        ata_emit_event(port.owner, "GSMDropCall");
}

line_result classify(fxo_channel& channel, std::string_view line) {
    track_dial_result(*channel.serial, line);
    for (const auto& row : module_lines)
        if (board::istarts_with(line, row.prefix))
            return row.handler(channel, line);
    gsm_track_reply(*channel.gsm, line);
    return GO_ON;
}

sms_received read_sms_body(serial_port& port, std::string_view line) {
    if (sms_mode == SMS_MODE_PDU)
        return pdu_decode_to_utf8(line);
    return {.sender = std::exchange(port.cmt_header, {}),
            .text = std::string(line.substr(0, line.size() - 1))};
}

} // namespace

void parse_tty_info(serial_port& port, std::string_view line) {
    fxo_channel& channel = port.owner;
    // An SMS may carry the administrator's password.
    if (channel.app.gsm_debug && !port.sms_next)
        LOG_INFO("ttyS%d: %s", channel.id + 1, line);
    start_timer(port.silence_timer);
    if (!channel.gsm || classify(channel, line) == STOP)
        return;

    if (std::exchange(port.sms_next, false)) {
        // "+CMTI" looks like a header too, but no message follows it.
        const sms_received sms = read_sms_body(port, line);
        if (!sms.sender.empty() || !sms.text.empty())
            handle_sms(channel, sms);
    }
    emit_event_to_gsm(channel, "GSMHeartBeat");
}

} // namespace ata
