// The peer's NOTIFY: waiting voice mail (RFC 3842), and the progress of a transfer (RFC 3515).

#include "app.h"
#include "callback_call.h"
#include "log.h"
#include "phone_reply.h"
#include "phone_search.h"
#include "sipmsg.h"
#include "sipmsg_response.h"

#include "board/text.h"
#include "zep/sip_stack/parser.h"

namespace zep {
namespace {

struct message_summary {
    std::optional<bool> waiting;
    int count = -1; // of new messages; -1 when not given
};

// None when the body is malformed. A line counts only when it is complete.
std::optional<message_summary> parse_message_summary(std::string_view body) {
    message_summary summary;
    for (const std::string_view raw : board::split(body.substr(0, body.rfind('\n') + 1), "\n")) {
        const std::string_view row = board::trim(raw);
        const auto value = board::cut(row, ':').tail;
        if (board::istarts_with(row, "Voice-Message") || board::istarts_with(row, "Voicemail")) {
            if (!value || !board::cut(*value, '/').tail)
                return std::nullopt;
            summary.count = board::to_int(*value);
            break;
        }
        if (board::istarts_with(row, "Messages-Waiting")) {
            if (!value)
                return std::nullopt;
            summary.waiting = board::istarts_with(board::trim(*value), "yes");
        }
    }
    return summary;
}

// Empty when there is nothing to say.
std::string mwi_text(const message_summary& summary, bool with_count) {
    if (summary.count > 0)
        return with_count ? strformat("MWI%d", summary.count) : "";
    if (summary.count == 0 || summary.waiting == false)
        return "MWI";
    return summary.waiting == true ? "MWI1" : "";
}

void process_notify_for_message_summary(phone& ph, const osip_message_t& notify) {
    const auto summary = parse_message_summary(message_body(notify).value_or(""));
    if (!summary)
        return;
    LOG_VALUES("msg count: %d", summary->count);
    const alias* account = get_alias_by_dial_digits(ph, message_request_user(notify));
    if (!account) {
        LOG_TEXT("no group match the user name!");
        return;
    }
    const std::string text = mwi_text(*summary, ph.i_mwi);
    if (speaks(UI_DIALECT_DEFAULT) && !text.empty())
        line_ui_cmd(*klist_first(account->parent.st_lines),
                    options.gi_mul_svr ? strformat("LINE%d %s", alias_front_end_number(*account), text)
                                       : text);
}

void confirm_with_date(phone& ph, osip_transaction_t& transaction) {
    message_ptr response = build_response_msg(*transaction.orig_request, ph, SIP_OK);
    const std::time_t now = board::wall_time();
    if (std::tm local{}; response && localtime_r(&now, &local))
        message_add_header(*response, "Date", sipmsg_date(local));
    phone_send_response(ph, transaction, std::move(response));
}

void process_notify_for_refer(phone& ph, const osip_message_t& notify) {
    ct_session* session = phone_search_ct_session_by_dialog_uas(ph, notify);
    if (!session) {
        LOG_TEXT("no transfer session found!");
        return;
    }
    const call* referred = session->pst_first_call;
    if (session->i_kind != CT_KIND_TRANSFEROR || !referred || !call_dialog_uas_cmp(*referred, notify))
        return;
    LOG_TEXT("NOTIFY method match dialog!");
    const auto body = message_body(notify);
    if (!body) {
        LOG_TEXT("no body!");
        return;
    }
    const int status = message_status(osip_message_parse(*body).get());
    if (status == SIP_OK) {
        LOG_TEXT("status code is 200! transfer success!");
        ct_session_post_event(*session, CT_EV_NOTIFY_SUCCESS);
    } else if (status >= SIP_BAD_REQUEST && status < SIP_INTERNAL_SERVER_ERROR) {
        LOG_TEXT("status code is 4xx! transfer failed!");
        ct_session_post_event(*session, CT_EV_NOTIFY_FAILED);
    }
}

} // namespace

void nist_notify_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& notify) {
    const std::string_view event = message_header(notify, "Event").value_or("");
    if (board::iequals(event, "message-summary")) {
        confirm_with_date(ph, transaction);
        process_notify_for_message_summary(ph, notify);
    } else if (board::istarts_with(event, "refer")) {
        phone_reply(ph, transaction, SIP_OK);
        // The REFER's number may follow, as in "refer;id=5" (RFC 3515, 2.4.6).
        if (board::iequals(board::trim(board::cut(event, ';').head), "refer"))
            process_notify_for_refer(ph, notify);
        else
            LOG_TEXT("event is not refer");
    }
}

} // namespace zep
