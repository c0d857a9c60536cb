#include "app.h"

#include "log.h"
#include "phone_config.h"
#include "phone_net.h"
#include "phone_trans.h"
#include "relay_choice.h"

#include <climits>

namespace zep {
namespace {

constexpr std::chrono::seconds set_addr_pause{2};

int configure(phone& ph, const cmd_options& cmd) {
    if (options.gi_syscfg_type == CONFIG_FROM_COMMAND_LINE)
        return phone_set_config(ph, cmd);
    return phone_set_config_from_syscfg(ph);
}

// The board may start before its network is up.
int wait_for_addresses(phone& ph) {
    for (int result; (result = phone_set_addr(ph)) != 0;) {
        LOG_TEXT("set addr error!");
        if (result == ADDR_NO_SERVER)
            return -1;
        board::sleep_for(set_addr_pause);
    }
    return 0;
}

void log_summary(const phone& ph, const cmd_options& cmd) {
    LOG_VALUES("Server =\t\t%s", ph.s_registrar);
    LOG_VALUES("Domain =\t\t%s", cmd.s_domain);
    LOG_VALUES("Proxy Server = \t%s", cmd.s_proxy);
    LOG_VALUES("Stun Server =\t%s", cmd.s_stun_server);
    LOG_VALUES("Dial Digits =\t%s", cmd.s_dial_digits[0]);
    LOG_VALUES("UI =\t\t%s", cmd.s_ui);
    LOG_VALUES("MG =\t\t%s", cmd.s_mg);
    LOG_VALUES("Client =\t\t%s", ph.s_advertised_address);
    LOG_VALUES("User Name = \t%s", cmd.s_login[0]);
    LOG_VALUES("Display = \t%s", cmd.s_display_name[0]);
}

// Without a server no registration will ever tell the channel that it may call.
void p2p_send_dumy_login_state(app& agent) {
    const group* first = klist_first(agent.st_phone.st_groups);
    if (options.gi_p2p == P2P_FALLBACK && options.gi_gateway == 0 && first)
        line_ui_cmd(*klist_first(first->st_lines), "SVRD2");
}

} // namespace

int app_init(app& agent, const cmd_options& cmd) {
    phone& ph = agent.st_phone;
    if (resolver_start(agent.st_resolver, "/etc/resolv.conf", "/etc/hosts") < 0) {
        LOG_TEXT("resolver start error!");
        return -1;
    }
    if (cmd.s_relay_server) {
        ph.pst_relay = bind_relay_server(cmd);
        if (!ph.pst_relay)
            return -1;
    }
    if (configure(ph, cmd) < 0) {
        LOG_TEXT("app init error!");
        return -1;
    }
    if (wait_for_addresses(ph) < 0)
        return -1;
    log_summary(ph, cmd);
    phone_create_socket(ph);
    phone_set_timer(ph);
    p2p_send_dumy_login_state(agent);
    return 0;
}

int app_get_timeout(const app& agent) {
    const int stack = agent.st_phone.pst_osip.next_timeout_ms();
    const int own = ktimer_get_timeout(agent.st_timer);
    return own < 0 ? stack : std::min(own, stack);
}

int app_turn(app& agent, int max_wait_ms) {
    phone& ph = agent.st_phone;
    ph.pst_osip.osip_transaction_loop();
    phone_trans_remove(ph);
    resolver_run(agent.st_resolver);
    // The answers that a stop waits for may have been taken just now: then nothing is to be waited for.
    if (app_has_stopped(agent))
        max_wait_ms = 0;
    const int ready = ksock_run(agent.st_ksock_list, std::min(app_get_timeout(agent), max_wait_ms));
    ph.pst_osip.check_timers();
    ktimer_run(agent.st_timer);
    if (agent.st_stop.deadline)
        app_hang_up_every_call(agent);
    klist_empty(ph.st_dead_calls);
    return std::max(ready, 0);
}

void app_run(app& agent) {
    while (!app_has_stopped(agent)) {
        const auto& deadline = agent.st_stop.deadline;
        app_turn(agent, deadline ? board::ms_until(*deadline) : INT_MAX);
    }
}

} // namespace zep
