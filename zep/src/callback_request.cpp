// The peer's requests other than INVITE and NOTIFY.

#include "app.h"
#include "call_end.h"
#include "callback_call.h"
#include "ccp.h"
#include "contact_search.h"
#include "line_text.h"
#include "log.h"
#include "phone_reply.h"
#include "phone_search.h"
#include "phone_ua.h"
#include "rfc2833.h"
#include "sipmsg.h"

#include "board/text.h"

namespace zep {
namespace {

constexpr std::size_t max_message_text = 1023;

// The channel sends a message's body as an SMS to the number on its first line, which it takes as the SMS
// encoder does: up to 20 digits, perhaps behind a '+'.
constexpr std::size_t max_gsm_number_digits = 20;

// A final status, with the reason phrase that says why where the usual one would not.
struct answer {
    int status;
    std::string_view reason = {};
};

void report_missed_waiting_call(const call& c, const osip_message_t& cancel) {
    line& ln = c.parent;
    const std::string user = call_get_user_name(c);
    const std::string name = call_get_display_name(c);
    if (speaks(UI_DIALECT_CCP))
        line_ui_cmd(ln, build_cdr("IN", user, name, 0, 0));
    const alias* account =
        klist_search(ln.parent.st_aliases, alias_search_by_dial_digits, message_request_user(cancel));
    if (!speaks(UI_DIALECT_DEFAULT) || !account)
        return;
    if (options.gi_mul_svr)
        line_ui_cmd(
            ln, strformat("CDR I #%d%s \"%s\" %d %d", alias_front_end_number(*account), user, name, 0, 0));
    else
        line_ui_cmd(ln, strformat("CDR I %s \"%s\" %d %d", user, name, 0, 0));
}

call* search_call_or_transfer(const phone& ph, const osip_message_t& request) {
    const ct_session* session = phone_search_ct_session_by_dialog_uas(ph, request);
    if (!session)
        return phone_search_call_by_dialog_uas(ph, request);
    call* first = session->pst_first_call;
    return first && call_dialog_uas_cmp(*first, request) ? first : session->pst_second_call;
}

// The text for the channel that one line of an INFO body stands for; empty when none.
std::string text_of_info_line(std::string_view row) {
    const auto value_after = [&](char separator) {
        return board::without_controls(board::trim(board::cut(row, separator).tail.value_or("")));
    };
    if (board::istarts_with(row, "signal") && !value_after('=').empty())
        return strformat("DTMF %s", value_after('='));
    if (board::istarts_with(row, "calling-number") && !value_after(':').empty())
        return strformat("SCRI %s pending", value_after(':'));
    return board::istarts_with(row, "stop CallWaitingTone") ? "SCRI" : "";
}

void parse_sip_body(std::string_view body, line& ln) {
    // But for the first, a line counts only when it is complete.
    const std::size_t last_end = body.find_last_of("\r\n");
    for (const std::string_view row : board::split(body.substr(0, last_end), "\r\n"))
        if (const std::string text = text_of_info_line(board::trim(row)); !text.empty())
            return line_ui_cmd(ln, text);
}

int refer_process(phone& ph, const osip_message_t& refer) {
    call* c = phone_search_call_by_dialog_uas(ph, refer);
    if (!c) {
        LOG_TEXT("no call found, reject it!");
        return SIP_BAD_REQUEST;
    }
    if (c->parent.pst_current_call != c || !c->i_answered || phone_search_ct_session_by_call(ph, *c)) {
        LOG_TEXT("Bad, not for current call. reject it!");
        return SIP_BAD_REQUEST;
    }
    LOG_TEXT("Good, it is for current call!");
    const auto refer_to = message_header(refer, "Refer-To");
    if (!refer_to) {
        LOG_TEXT("no refer-to header, reject it!");
        return SIP_BAD_REQUEST;
    }
    if (phone_transfer_invite(*c, *refer_to) != 0) {
        LOG_TEXT("build transfer invite error!");
        return SIP_BAD_REQUEST;
    }
    return SIP_ACCEPTED;
}

// Blanks part the fields of the text, so a field holds none.
std::string as_field(std::string_view text) {
    std::string field = board::without_controls(text);
    std::erase(field, ' ');
    return field;
}

std::string get_mid(const osip_message_t& message) {
    const std::string mid = as_field(message_header(message, "Message-ID").value_or(""));
    return mid.empty() ? "0" : mid;
}

// Why the channel could not send the body as an SMS; empty when it could. A MESSAGE that it would drop must
// not be answered 200.
std::string_view sms_body_fault(std::string_view body) {
    auto [number, text] = board::cut(body, '\n');
    if (number.ends_with('\r'))
        number.remove_suffix(1);
    board::consume_prefix(number, "+");
    if (!text || number.empty() || number.size() > max_gsm_number_digits || !board::is_decimal(number))
        return "No GSM Number on the First Line";
    // The channel trims the text that it is given, so blanks alone are no text.
    return board::trim(*text, " \t\n\v\f\r").empty() ? "No Text after the GSM Number" : "";
}

std::string message_prefix(const osip_message_t& message, const alias& account) {
    if (options.gi_mul_svr)
        return strformat("MSG#%d", alias_front_end_number(account));
    if (!options.gi_mul_num)
        return "MSG";
    const contact* identity = get_contact_from_received_msg(message, account);
    return strformat("MSG#%d", identity ? contact_front_end_number(*identity) : 1);
}

answer message_process(phone& ph, const osip_message_t& message) {
    const alias* account = get_alias_by_dial_digits(ph, message_request_user(message));
    const auto body = message_body(message);
    if (!account || !body)
        return {SIP_BAD_REQUEST};
    if (!is_from_trunk_gateway(*account))
        return {SIP_FORBIDDEN};
    // Other front ends than ata may take any text.
    if (const std::string_view fault = sms_body_fault(*body); speaks(UI_DIALECT_DEFAULT) && !fault.empty()) {
        LOG_TEXT("%s", fault);
        return {SIP_BAD_REQUEST, fault};
    }
    const std::string text = strformat("%s %s %s %s", message_prefix(message, *account),
                                       as_field(get_username_from_msg(message)), get_mid(message), *body);
    line_ui_cmd(*klist_first(account->parent.st_lines), text.substr(0, max_message_text));
    return {SIP_OK};
}

} // namespace

void nist_cancel_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& cancel) {
    call* c = phone_search_call_by_dialog_uas(ph, cancel);
    phone_reply_untagged(ph, transaction, c ? SIP_OK : SIP_CALL_TRANSACTION_DOES_NOT_EXIST);
    // Once the INVITE has its answer, a CANCEL comes too late; the caller will send a BYE (RFC 3261, 9.2).
    if (!c || !c->i_incoming || c->i_answered)
        return;
    phone_unanswer(*c, SIP_REQUEST_TERMINATED);
    if (c->parent.pst_current_call != c)
        report_missed_waiting_call(*c, cancel);
    call_peer_ended(*c);
}

void nist_bye_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& bye) {
    call* c = search_call_or_transfer(ph, bye);
    const bool confirmed = c || options.gi_pmode == PMODE_STAR_REGISTER;
    phone_reply_untagged(ph, transaction, confirmed ? SIP_OK : SIP_CALL_TRANSACTION_DOES_NOT_EXIST);
    if (!c)
        return;
    // A caller may also end an early dialog with BYE; its INVITE then needs an answer (RFC 3261, 15.1.2).
    phone_unanswer(*c, SIP_REQUEST_TERMINATED);
    call_peer_ended(*c);
}

void nist_info_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& info) {
    call* c = phone_search_call_by_dialog_uas(ph, info);
    phone_reply_untagged(ph, transaction, c ? SIP_OK : SIP_CALL_TRANSACTION_DOES_NOT_EXIST);
    const auto body = message_body(info);
    if (!c || !body)
        return;
    if (!message_has_type(info, "audio/telephone-event"))
        return parse_sip_body(*body, c->parent);
    if (const auto key = rfc2833_key(*body)) {
        LOG_TEXT("should generate DTMF!");
        line_ui_cmd(c->parent, strformat("DTMF %c", *key));
    }
}

void nist_options_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& request) {
    const std::string_view user = message_request_user(request);
    const group* grp = user.empty() ? nullptr : klist_search(ph.st_groups, group_search_by_alias, user);
    if (!grp) {
        LOG_TEXT("%s", user.empty() ? "user name not found!" : "no group match the user name!");
        phone_reply(ph, transaction, user.empty() ? SIP_BAD_REQUEST : SIP_NOT_FOUND);
        return;
    }
    message_ptr response = build_tagged_response(ph, transaction, SIP_OK);
    if (response) {
        set_contact(*response, *grp);
        osip_message_set_allow(response.get(), allowed_methods);
    }
    phone_send_response(ph, transaction, std::move(response));
}

void nist_unknown_request_received(phone& ph, osip_transaction_t& transaction,
                                   const osip_message_t& request) {
    if (is_request(&request, "REFER"))
        phone_reply(ph, transaction, refer_process(ph, request));
    else if (is_request(&request, "MESSAGE")) {
        const auto [status, reason] = message_process(ph, request);
        phone_reply(ph, transaction, status, reason);
    }
}

} // namespace zep
