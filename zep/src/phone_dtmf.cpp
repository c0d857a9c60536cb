// The user-agent operations that send a key or a hook flash in the current call.

#include "app.h"
#include "log.h"
#include "phone_ua.h"
#include "rfc2833.h"
#include "sipmsg_request.h"

#include "board/text.h"
#include "zep/sip_stack/message.h"

namespace zep {
namespace {

bool dtmf_digits_valid(std::string_view text) {
    return text.find_first_not_of("1234567890*# ") == std::string_view::npos;
}

int send_info(line& ln, std::string_view content_type, std::string_view body) {
    const bool in_dialog = ln.pst_current_call && ln.pst_current_call->pst_dialog;
    message_ptr info = in_dialog ? build_info_msg(ln, content_type) : nullptr;
    if (!info) {
        LOG_TEXT("build info msg error!");
        return -1;
    }
    message_set_body(*info, content_type, body);
    LOG_VALUES("INFO:\n %s", board::without_controls(body));
    return phone_send_request(phone_of(ln), std::move(info)) ? 0 : -1;
}

int dtmf_with_media_daemon(call& c, char key) {
    const mg_event event{.type = MG_EVENT_DTMF,
                         .session = c.i_media_session,
                         .channel = c.i_media_channel,
                         .data = {static_cast<char>(c.i_dtmf_payload_type), key}};
    mgcli_send_event(c.parent.pst_mg_client.get(), event);
    LOG_VALUES("send '%c' to mg,payload type=%d", key, c.i_dtmf_payload_type);
    return 0;
}

int dtmf_with_sip_info(line& ln, char key, int method) {
    if (method == DTMF_INFO_RELAY)
        return send_info(ln, "application/dtmf-relay", strformat("Signal=%c\r\nDuration=160\r\n", key));
    auto generator = rfc2833_create_event(key);
    if (!generator)
        return -1;
    std::string payload;
    rfc2833_fill_buffer(*generator, payload);
    const auto byte = [&](std::size_t index) { return payload[index] & 0xff; };
    LOG_VALUES("%x %x %x %x", byte(0), byte(1), byte(2), byte(3));
    return send_info(ln, "audio/telephone-event", payload);
}

} // namespace

int phone_dtmf(line& ln, std::string_view keys) {
    call* c = ln.pst_current_call;
    if (!c || keys.empty() || !dtmf_digits_valid(keys))
        return -1;
    const char key = keys.front();
    const int method = c->i_outband_dtmf_mode != 0 ? c->i_outband_dtmf_mode : options.gi_outband_dtmf_type;
    switch (method) {
    case DTMF_RFC2833:
        return dtmf_with_media_daemon(*c, key);
    case DTMF_INFO_RELAY:
    case DTMF_INFO_EVENT:
        return dtmf_with_sip_info(ln, key, method);
    default:
        return 0; // the tone itself is in the voice
    }
}

int phone_flashhook(line& ln) {
    return send_info(ln, "application/broadsoft", "event flashhook\r\n");
}

} // namespace zep
