// A new INVITE: whose call it is, and which line gets it.

#include "app.h"
#include "call_headers.h"
#include "call_sdp.h"
#include "callback_call.h"
#include "callback_reinvite.h"
#include "line_calls.h"
#include "line_search.h"
#include "line_text.h"
#include "log.h"
#include "phone_media.h"
#include "phone_reply.h"
#include "phone_search.h"
#include "phone_ua.h"
#include "sipmsg.h"

#include "board/text.h"
#include "zep/sip_stack/dialog.h"

namespace zep {
namespace {

// Each step below gives the status that refuses the call, or one of these two.
constexpr int NOT_REFUSED = 0;
constexpr int RING_THEN_BUSY = 0x8000 + SIP_RINGING;

// An INVITE on its way to a line.
struct arrival {
    osip_transaction_t& transaction;
    const osip_message_t& invite;
    std::string_view user; // who is called
    group& grp;
    alias* account = nullptr;
    line* ln = nullptr;
    call* replaced = nullptr;
    bool waiting = false; // the line is busy
};

group* find_group(const phone& ph, std::string_view user) {
    if (group* grp = klist_search(ph.st_groups, group_search_by_alias, user))
        return grp;
    if (options.gi_gateway == 0)
        return options.gi_p2p != 0 ? klist_first(ph.st_groups) : nullptr;
    if (group* grp = klist_search(ph.st_groups, group_gw_prefix_cmp, user))
        return grp;
    return options.gi_gateway == GATEWAY_ANY_NUMBER ? klist_first(ph.st_groups) : nullptr;
}

alias* find_account(const group& grp, std::string_view user) {
    alias* account = klist_search(grp.st_aliases, alias_search_by_dial_digits, user);
    return account || options.gi_gateway == 0 ? account
                                              : klist_search(grp.st_aliases, alias_gw_prefix_cmp, user);
}

// The Request-URI may name the line with ";port=2".
int pick_idle_line(arrival& in) {
    const klist<line>& lines = in.grp.st_lines;
    if (const auto port = uri_param(in.invite.req_uri, "port")) {
        if (port->empty())
            return NOT_REFUSED;
        in.ln = klist_search(lines, match_idle_line_by_id, board::to_int(*port, 0));
        return in.ln ? NOT_REFUSED : SIP_FORBIDDEN;
    }
    in.ln = klist_search(lines, line_search_default_and_idle);
    if (!in.ln)
        in.ln = klist_search(lines, line_search_idle);
    return NOT_REFUSED;
}

// Forwarding for want of an answer is left to the line's timer.
alias* forwarding_account(const arrival& in) {
    alias* account = klist_search(in.grp.st_aliases, alias_forward_cmp, in.user);
    const forward_type type = account ? account->i_forward_type : FORWARD_NEVER;
    if (type == FORWARD_ALWAYS) {
        LOG_TEXT("unconditional forward!");
        return account;
    }
    if (!in.ln && (type == FORWARD_BUSY || type == FORWARD_BUSY_OR_NO_ANSWER)) {
        LOG_TEXT(" busy forward!");
        return account;
    }
    return nullptr;
}

// Only the call that a line is talking on can be replaced.
int find_replaced_call(arrival& in) {
    const auto replaces = message_header(in.invite, "Replaces");
    in.replaced = replaces ? group_search_call_by_replaces(in.grp, *replaces) : nullptr;
    if (!in.replaced)
        return NOT_REFUSED;
    LOG_TEXT("call exist!");
    in.ln = &in.replaced->parent;
    return in.ln->pst_current_call == in.replaced && in.replaced->i_answered ? NOT_REFUSED : SIP_BUSY_HERE;
}

int pick_busy_line(arrival& in) {
    if (!in.ln && options.gi_p2p != 0)
        in.ln = klist_search(in.grp.st_lines, line_search_error_idle);
    if (in.ln)
        return NOT_REFUSED;
    LOG_TEXT("all lines are busy!");
    if (options.gi_omode == MODE_NO_CALL_WAITING) {
        LOG_TEXT("operation mode 5 do not support call wait!");
        return RING_THEN_BUSY;
    }
    if (!(in.account ? in.account->i_call_wait : options.gi_is_waiting)) {
        LOG_TEXT("no call waiting send busy!");
        return SIP_BUSY_HERE;
    }
    in.ln = line_search_min_pending(in.grp.st_lines);
    in.waiting = true;
    return NOT_REFUSED;
}

// A number that no account claims is as closed to strangers as the group's first account.
int check_source(const arrival& in) {
    const alias& account = in.account ? *in.account : *klist_first(in.grp.st_aliases);
    return is_from_trunk_gateway(account) ? NOT_REFUSED : SIP_FORBIDDEN;
}

call& create_incoming_call(const arrival& in) {
    call& c = call_create(*in.ln);
    c.i_incoming = true;
    get_vos_key(in.invite, c);
    get_remote_party_id(in.invite, c);
    get_p_asserted_identity(in.invite, c);
    get_remote_party_outband_dtmf_type(in.invite, c);
    if (in.account) {
        call_set_identity(c, *in.account, get_contact_by_dial_digits(*in.account, in.user));
    } else if (options.gi_p2p != 0) {
        alias& first = *klist_first(in.grp.st_aliases);
        call_set_identity(c, first, klist_first(first.st_contacts));
    }
    if (options.gi_gateway != 0 && (!c.pst_contact || c.pst_contact->s_dial_digits != in.user))
        c.s_called_number = board::without_controls(in.user);
    return c;
}

// The daemon picks its address by the way to the server, which says nothing for a caller on this very host.
int open_media(call& c) {
    const phone& ph = phone_of(c);
    if (c.pst_remote_sdp &&
        sdp_connection_address(*c.pst_remote_sdp) == get_client_ip(ph.s_advertised_address)) {
        LOG_TEXT("Is is local address");
        return call_open_media(c, board::sock_address::ipv4(INADDR_ANY, ph.st_server_addr.port()));
    }
    LOG_TEXT("call opening media...");
    return phone_open_media(c);
}

int negotiate_media(call& c, const osip_message_t& invite) {
    c.i_sdp_flag = has_sdp(invite);
    c.pst_remote_sdp = get_sdp(invite);
    if (c.i_sdp_flag && !c.pst_remote_sdp)
        return SIP_BAD_REQUEST;
    if (open_media(c) != 0) {
        LOG_TEXT("open media error!");
        return SIP_606_NOT_ACCEPTABLE;
    }
    LOG_TEXT("%s", c.i_sdp_flag ? "INVITE have SDP" : "INVITE non SDP");
    c.pst_local_sdp =
        c.i_sdp_flag ? call_create_local_sdp(c, *c.pst_remote_sdp) : line_create_sdp_with_call(c);
    if (!c.pst_local_sdp) {
        LOG_TEXT("create local sdp error!");
        return SIP_606_NOT_ACCEPTABLE;
    }
    if (const int type = get_sdp_payload_type(*c.pst_local_sdp, "audio", telephone_event_encoding);
        type >= 0) {
        LOG_VALUES("dtmf payload type is %d", type);
        c.i_dtmf_payload_type = type;
    }
    return NOT_REFUSED;
}

// Makes the dialog, and sends the 100 and the ringing with its tag.
int ring_back(call& c, const arrival& in) {
    const message_ptr tagged = build_tagged_response(phone_of(c), in.transaction, SIP_TRYING);
    c.pst_dialog = tagged ? dialog_init_as_uas(in.invite, *tagged) : nullptr;
    if (!c.pst_dialog) {
        LOG_TEXT("dialog init error!");
        return SIP_BAD_REQUEST;
    }
    dialog_update_as_uas(*c.pst_dialog, in.invite);
    c.pst_invite_transaction = &in.transaction;
    call_reply(c, in.transaction, SIP_TRYING);
    if (!options.gi_early_media) {
        call_reply(c, in.transaction, SIP_RINGING);
        return NOT_REFUSED;
    }
    // A waiting caller must not hear the call that the line is busy with.
    phone_init_media(c, from_sdp::local, in.waiting ? MG_CHANNEL_OFF : MG_CHANNEL_ON);
    call_reply(c, in.transaction, SIP_SESSION_PROGRESS, c.pst_local_sdp.get());
    return NOT_REFUSED;
}

void put_on_line(call& c) {
    line& ln = c.parent;
    set_current_call_aside(ln);
    ln.pst_current_call = &c;
    if (c.pst_alias && c.pst_contact) {
        ln.pst_alias = c.pst_alias;
        c.pst_alias->pst_current_contact = c.pst_contact;
    }
}

int replace_current_call(call& c) {
    line& ln = c.parent;
    hang_up_current_call(ln);
    put_on_line(c);
    phone_connect(c);
    c.i_start_time = board::wall_time();
    // The peer that arranges a transfer usually holds us first; that hold has gone with its call.
    if (line_is_held(ln))
        line_change_state(ln, LNE_RETRIEVE);
    line_change_state(ln, LNE_REFRESH);
    return NOT_REFUSED;
}

bool has_room_to_wait(const call& c) {
    if (options.gi_pending_lbc)
        return !c.pst_contact || c.pst_contact->i_call_count <= options.gi_max_pending_call;
    return c.parent.st_pending_calls.count() + 1 < options.gi_max_pending_call;
}

int queue_waiting_call(call& c) {
    line& ln = c.parent;
    if (!has_room_to_wait(c))
        return SIP_BUSY_HERE;
    line_queue_waiting_call(c);
    if (options.gi_dispatch && c.pst_alias)
        line_ui_cmd(ln, strformat("PEND%d%s", alias_front_end_number(*c.pst_alias), call_get_user_name(c)));
    else
        line_change_state(ln, LNE_REFRESH);
    return NOT_REFUSED;
}

int offer_to_line(call& c, const osip_message_t& invite) {
    c.parent.i_ring_pattern = get_ring_pattern(invite);
    put_on_line(c);
    return line_change_state(c.parent, LNE_CALL_IN) == 0 ? NOT_REFUSED : SIP_BUSY_HERE;
}

int set_up_call(call& c, const arrival& in) {
    if (const int status = negotiate_media(c, in.invite))
        return status;
    if (const int status = ring_back(c, in))
        return status;
    if (in.replaced)
        return replace_current_call(c);
    return in.waiting ? queue_waiting_call(c) : offer_to_line(c, in.invite);
}

int admit_call(arrival& in) {
    if (const int status = pick_idle_line(in))
        return status;
    if (alias* account = forwarding_account(in)) {
        forward_process(in.transaction, *account);
        return NOT_REFUSED;
    }
    if (const int status = find_replaced_call(in))
        return status;
    if (const int status = pick_busy_line(in))
        return status;
    if (const int status = check_source(in))
        return status;

    call& c = create_incoming_call(in);
    const int status = set_up_call(c, in);
    if (status != NOT_REFUSED)
        call_destroy(c);
    return status;
}

int invite_process(phone& ph, osip_transaction_t& transaction, const osip_message_t& invite) {
    if (address_param(invite.to, "tag")) {
        LOG_TEXT("bad invite message!");
        return SIP_BAD_REQUEST;
    }
    const std::string_view user = message_request_user(invite);
    if (user.empty()) {
        LOG_TEXT("user name not found!");
        return SIP_BAD_REQUEST;
    }
    group* grp = find_group(ph, user);
    if (!grp) {
        LOG_TEXT("no group match the user name!");
        return SIP_NOT_FOUND;
    }
    arrival in{transaction, invite, user, *grp, find_account(*grp, user)};
    return admit_call(in);
}

} // namespace

void ist_invite_received(phone& ph, osip_transaction_t& transaction, const osip_message_t& invite) {
    call* known = phone_search_call_by_dialog_uas(ph, invite);
    const int status =
        known ? reinvite_process(*known, transaction, invite) : invite_process(ph, transaction, invite);
    if (status == RING_THEN_BUSY) {
        phone_reply(ph, transaction, SIP_RINGING);
        phone_reply(ph, transaction, SIP_BUSY_HERE);
    } else if (status != NOT_REFUSED) {
        phone_reply(ph, transaction, status);
    }
}

} // namespace zep
