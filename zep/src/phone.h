#pragma once

#include "group.h"
#include "ksock.h"
#include "relay.h"
#include "stun_client.h"
#include "transport_resend.h"

#include "zep/sip_stack/sip_stack.h"

namespace zep {

struct app;

// The SIP user agent. Addresses in text form are "host" or "host:port", and empty when not configured.
struct phone : obj_header<app> {
    explicit phone(app& agent);

    sip_stack pst_osip;
    klist<group> st_groups;
    int i_line_count = 0;

    // What has ended, but may still be in use further up the call chain. The main loop frees it.
    klist_of_refs<osip_transaction_t> st_dead_transactions;
    klist<call> st_dead_calls;

    klist<resend_msg> st_resend_list; // newest first, both
    klist<rerecv_msg> st_rerecv_list;

    std::string s_registrar;
    std::string s_proxy;
    std::string s_home_domain;
    std::string s_outbound_proxy;
    std::string s_trunk_gw;
    std::string s_stun_server;
    std::optional<std::string> s_user_agent; // none: the built-in texts
    int i_max_forwards = 30;
    bool i_mwi = false;
    int i_forbidden_count = 0; // 403s to the REGISTERs of all accounts

    int i_sock = -1;
    board::sock_address st_server_addr;
    board::sock_address st_local_addr;
    int i_local_port = sip_default_port;
    std::string s_advertised_address; // in Via and Contact
    bool i_port_forward = false;      // s_advertised_address is configured
    board::time_point i_last_keepalive = board::now();

    std::unique_ptr<relay> pst_relay;
    stun_client st_stun;
    bool g_stun_ok = false; // a STUN answer has come

    std::optional<std::string> gs_dial_digits; // the From user of the next INVITE only
    int gi_set_ptime = 0;                      // the packet time that SDP announces, when positive
};

// Starts a client transaction. Null on failure; a request that could not be built is logged as `build_error`.
osip_transaction_t* phone_send_request(phone& ph, message_ptr request, std::string_view build_error = {});

} // namespace zep
