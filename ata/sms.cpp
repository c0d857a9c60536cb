#include "sms.h"

#include "callback.h"
#include "console.h"
#include "fxo.h"
#include "fxo_state.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"

#include "board/clock.h"
#include "board/syscfg.h"
#include "board/text.h"

namespace ata {
namespace {

constexpr char end_of_message = 0x1A; // Ctrl-Z, 3GPP TS 27.005 3.5.1
constexpr int text_prompt_pause_ms = 500;
constexpr int text_send_pause_ms = 3000;
constexpr std::chrono::seconds reset_settling_time{2};
constexpr std::size_t max_info_text = 255;
constexpr std::size_t max_dial_text = 255;
constexpr std::size_t max_relay_text = 511;

// Values of SMS_DIAL_ENABLE: what an SMS dial does with the sender's number.
enum sms_dial_variant { DIAL_OFF = 0, SENDER_AS_CALLER = 1, SENDER_CALLED_BACK = 2, SENDER_APPENDED = 3 };

int is_sms_dial() {
    return board::to_int(setting("SMS_DIAL_ENABLE"));
}

// Commands

void answer_info(gsm_module& module, std::string_view sender) {
    const std::string answer =
        strformat("%s\n LAN=%s\n PC=%s\n ", setting("@version"), setting("@eth0_ip"), setting("@eth1_ip"))
            .substr(0, max_info_text);
    if (sms_mode == SMS_MODE_PDU)
        send_sms_pdu(module, sender, answer);
    else
        send_sms(module, sender, answer, false);
}

// The password is all that follows the command and one separator.
bool carries_admin_password(std::string_view text, std::string_view command) {
    const std::string password = setting("ADMIN_PASSWORD");
    return text.size() > command.size() && !password.empty() && text.substr(command.size() + 1) == password;
}

void reset_board() {
    LOG_INFO("reseting...");
    board::syscfg_reset();
    board::sleep_for(reset_settling_time);
    dev_reboot();
}

void reboot_board() {
    LOG_INFO("rebooting...");
    dev_reboot();
}

// Dialling and relaying

void filt_plus(std::string& text) {
    std::erase_if(text, [](char c) { return c == '+' || c == '(' || c == ')'; });
}

// The number that a message asks for. Any other text could be a command to the SIP agent.
std::optional<std::string> number_to_dial(std::string text) {
    if (!text.empty() && !board::is_digit(text.back())) {
        while (text.size() > 1 && is_utf8_continuation(text.back()))
            text.pop_back();
        text.pop_back();
    }
    filt_plus(text);
    if (std::ranges::none_of(text, board::is_digit) ||
        text.find_first_not_of("0123456789*# -./") != text.npos)
        return std::nullopt;
    return text;
}

void handle_sms_dial(fxo_channel& channel, const sms_received& sms) {
    const int variant = is_sms_dial();
    const auto number = number_to_dial(sms.text);
    if (variant == DIAL_OFF || !number || !channel.is_in(fxo_idle_state) || channel.hook != ON_HOOK)
        return;

    std::string sender = board::without_controls(sms.sender);
    // The sender becomes part of a SIP address, in which a name must not choose the host.
    std::erase(sender, '@');
    if (variant == SENDER_AS_CALLER)
        unix_write(channel, "PNUM " + sender);
    if (variant == SENDER_CALLED_BACK)
        board::setsyscfg(line_key(channel.id, "T_FW_NUM_TO_PSTN"), sender);
    unix_write(channel, "hd");

    std::string dialled = setting("SMS_PREFIX") + *number;
    if (variant == SENDER_APPENDED)
        dialled += '*' + sender;
    unix_write(channel, dialled.substr(0, max_dial_text));
    _ata_load_state(channel, fxo_waiting_answer_state, WAITING_ANSWER_SECONDS);
}

void handle_sms_relay(fxo_channel& channel, const sms_received& sms) {
    if (const auto address = board::getsyscfg("SMS_FW_NUM"))
        unix_write(channel,
                   strformat("MSG %s\n%s\n%s", *address, board::without_controls(sms.sender), sms.text)
                       .substr(0, max_relay_text));
}

} // namespace

void handle_sms(fxo_channel& channel, const sms_received& sms) {
    if (board::istarts_with(sms.text, "INFO")) {
        answer_info(*channel.gsm, sms.sender);
    } else if (board::istarts_with(sms.text, "RESET")) {
        if (carries_admin_password(sms.text, "RESET"))
            reset_board();
    } else if (board::istarts_with(sms.text, "REBOOT")) {
        if (carries_admin_password(sms.text, "REBOOT"))
            reboot_board();
    } else if (sms_op_mode() == SMS_DIAL) {
        handle_sms_dial(channel, sms);
    } else if (sms_op_mode() == SMS_RELAY) {
        handle_sms_relay(channel, sms);
    }
}

sms_use sms_op_mode() {
    const std::string mode = setting("SMS_MODE");
    return mode == "DIAL" ? SMS_DIAL : mode == "RELAY" ? SMS_RELAY : SMS_DROP;
}

int send_sms_pdu(gsm_module& module, std::string_view number, std::string_view text) {
    const auto pdupacket = pdu_encode(text, number);
    if (!pdupacket || gsm_queue_is_full(module)) {
        LOG_FAILED();
        return -1;
    }
    send_pdupacket(module, *pdupacket);
    return 0;
}

void send_pdupacket(gsm_module& module, octet_view pdupacket, sms_udps* service) {
    // The announced length leaves out the service centre's octet.
    gsm_push_command2(module, pdu_to_hex(pdupacket) + end_of_message, DEFAULT_PAUSE_MS,
                      {.cmgs_length = static_cast<int>(pdupacket.size()) - 1, .sms_service = service});
}

void send_sms(gsm_module& module, std::string_view number, std::string_view text, bool quoted) {
    gsm_push_command(module, quoted ? strformat("AT+CMGS=\"%s\"", number) : strformat("AT+CMGS=%s", number),
                     text_prompt_pause_ms);
    gsm_push_command(module, std::string(text) + end_of_message, text_send_pause_ms);
}

} // namespace ata
