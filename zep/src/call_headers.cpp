#include "call_headers.h"

#include "line.h"
#include "log.h"

#include "board/text.h"
#include "zep/sip_stack/message.h"

namespace zep {
namespace {

constexpr std::size_t max_identity_header = 127;
constexpr int default_ring_pattern = 1;

// Empty unless both ends are there: half a number or name is worse than none.
std::string text_between(std::string_view text, std::string_view opening, char closing) {
    const std::size_t start = text.find(opening);
    if (start == std::string_view::npos)
        return {};
    const auto [inside, rest] = board::cut(text.substr(start + opening.size()), closing);
    return rest ? board::without_controls(board::trim(inside)) : "";
}

std::optional<std::string_view> identity_header(const osip_message_t& message, std::string_view name) {
    const auto value = message_header(message, name);
    return value ? value->substr(0, max_identity_header) : value;
}

} // namespace

void get_vos_key(const osip_message_t& message, call& c) {
    if (options.gi_vos_crypt)
        c.vos_key = static_cast<unsigned char>(message_call_id(message)[0]);
}

void get_remote_party_id(const osip_message_t& message, call& c) {
    c.s_rpid_name = text_between(identity_header(message, "Remote-Party-ID").value_or(""), "\"", '"');
}

void get_p_asserted_identity(const osip_message_t& message, call& c) {
    if (const auto value = identity_header(message, "P-Asserted-Identity")) {
        c.s_pai_user = text_between(*value, "<sip:", '@');
        c.s_pai_name = text_between(*value, "\"", '"');
    }
}

// The first entry is taken to be SDP.
void get_remote_party_outband_dtmf_type(const osip_message_t& message, call& c) {
    const osip_accept_t* second = message_accepts(message).at(1);
    if (!second)
        return;
    if (is_media_type(second, "application/dtmf-relay"))
        c.i_outband_dtmf_mode = DTMF_INFO_RELAY;
    line_ui_cmd(c.parent, "T_OB_DTMF 1");
}

int get_ring_pattern(const osip_message_t& invite) {
    const std::string info = to_text(message_alert_infos(invite).first());
    if (info.empty())
        return default_ring_pattern;
    LOG_VALUES("alert info: %s", info);
    const int pattern = board::to_int(board::cut(info, '<').tail.value_or(info));
    return pattern != 0 ? pattern : default_ring_pattern;
}

} // namespace zep
