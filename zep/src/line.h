#pragma once

#include "ct_session.h"
#include "line_state.h"

#include "zep/sip_stack/offer_answer.h"

namespace zep {

struct group;

enum transfer_flag { TRANSFER_NONE, TRANSFER_ARMED, TRANSFER_CONFERENCE_REFERRED };

// The agent's side of one telephone channel.
struct line : obj_header<group> {
    using obj_header::obj_header;

    int i_line_id = 0; // from 1
    line_state nm_state = initial_line_state();
    alias* pst_alias = nullptr;

    // The link to the channel
    std::optional<std::string> s_ui_path; // none: standard input and output
    std::string s_ui_client_path;
    int i_ui_fd = -1;
    std::string s_console_input; // the start of a line of standard input whose end has not come
    std::string s_ccp_info;      // lines for the next STATE message

    // The media daemon
    std::string s_mg_address;
    int i_mg_fd = -1; // only watches for the daemon's end
    std::unique_ptr<mgcli> pst_mg_client;
    codec_context pst_codec_ctx;
    bool i_t38_allowed = false;

    // The line owns all its calls in st_calls; the other three only give them their roles.
    klist<call> st_calls;
    call* pst_current_call = nullptr;
    klist_of_refs<call> st_pending_calls; // held and waiting
    klist<ct_session> st_transfer_sessions;

    // What the channel has said; empty when nothing
    std::string s_input;
    std::string s_dialled_number;
    std::string s_transfer_target; // forgotten as soon as the line turns to another call
    std::string s_rpid;            // the caller to present in the next INVITE
    std::string s_selected_call_id;
    int i_selected_index = 0;

    transfer_flag i_transfer_flag = TRANSFER_NONE;
    bool i_flash_hold = false;
    int i_ring_pattern = 0;
    int i_last_failure_code = 0;
};

// The current call if match(call, key) is true for it, else the first such pending call, else null.
template <class Match, class Key>
call* line_search_call(const line& ln, Match match, const Key& key) {
    if (ln.pst_current_call && match(*ln.pst_current_call, key))
        return ln.pst_current_call;
    return klist_search(ln.st_pending_calls, match, key);
}

// Queues one text for the line's channel. Only a "MSG" and the texts of the CCP dialect may have several
// lines; any other loses its control characters.
void line_ui_cmd(line& ln, std::string_view text);

} // namespace zep
