#include "phone_net.h"

#include "app.h"
#include "log.h"
#include "phone_search.h"
#include "transport.h"

#include "board/text.h"

#include <fcntl.h>

namespace zep {
namespace {

constexpr int server_lookup_seconds = 10;
constexpr int sip_socket_priority = 6;
constexpr int first_stun_interval_ms = 3000; // until the first answer
constexpr int relay_keepalive_interval_ms = 30'000;

// With its zero byte, which servers have come to expect.
constexpr std::string_view keepalive_datagram{"\r\n\0", 3};

sip_destination destination_of(std::string_view address, int default_port = sip_default_port) {
    const auto [host, port] = board::cut(address, ':');
    return {std::string(host), port ? board::to_int(*port) : default_port};
}

bool has_server(const alias& account) {
    return !account.s_server.empty();
}

// The server whose route decides which of the board's addresses is ours.
std::string first_server(const phone& ph) {
    if (!ph.s_outbound_proxy.empty())
        return ph.s_outbound_proxy;
    if (!ph.s_registrar.empty())
        return ph.s_registrar;
    const alias* account = phone_search_alias(ph, has_server);
    return account ? account->s_server : "";
}

void set_local_address(phone& ph, const board::sock_address& address) {
    ph.st_local_addr = address;
    ph.i_local_port = address.port();
    if (!ph.i_port_forward || ph.pst_relay)
        ph.s_advertised_address = address.text();
}

board::unique_fd open_own_socket(phone& ph) {
    LOG_VALUES("%s", ph.st_local_addr.text());
    board::unique_fd fd = bind_socket(create_socket(AF_INET, SOCK_DGRAM), ph.st_local_addr);
    if (fd) {
        board::set_socket_option(fd.get(), SOL_SOCKET, SO_PRIORITY, sip_socket_priority);
        // For port 0 the system has chosen one.
        set_local_address(ph, board::sock_address::of_socket(fd.get()));
    }
    return fd;
}

// The relay keeps its socket; the registry gets a second descriptor of it.
board::unique_fd share_relay_socket(phone& ph) {
    if (const auto public_address = relay_getsockname(*ph.pst_relay))
        set_local_address(ph, *public_address);
    return board::unique_fd(::fcntl(relay_socket_no(*ph.pst_relay), F_DUPFD_CLOEXEC, 0));
}

int phone_check_keepalive(phone& ph) {
    if (options.gi_no_keepalive) {
        LOG_TEXT("no keepalive!");
        return KTIMER_AGAIN;
    }
    // Rounded, because the previous keep-alive left a moment after this timer had fired.
    const auto silence = std::chrono::round<std::chrono::seconds>(board::now() - ph.i_last_keepalive);
    if (silence.count() < options.keepalive_exp) {
        LOG_TEXT("no need to keepalive!");
        return KTIMER_AGAIN;
    }
    LOG_TEXT("UDP keepalive!");
    for (const group& grp : ph.st_groups)
        for (const alias& account : grp.st_aliases)
            msg_send(ph.parent, keepalive_datagram, destination_of(account.s_server));
    phone_keepalive(ph);
    return KTIMER_AGAIN;
}

// Without its relay the agent is cut off. The board starts it again, and it then chooses a server anew.
int phone_relay(phone& ph) {
    if (relay_keepalive(*ph.pst_relay) < 0)
        std::exit(-1);
    return KTIMER_AGAIN;
}

} // namespace

int phone_set_addr(phone& ph) {
    const std::string server = first_server(ph);
    if (server.empty()) {
        LOG_TEXT("no proxy or server set");
        return ADDR_NO_SERVER;
    }
    LOG_VALUES("server: %s", server);
    const auto [host, port] = destination_of(server);
    auto ip = board::parse_ipv4(host);
    if (!ip)
        ip = resolver_lookup(ph.parent.st_resolver, host);
    if (!ip)
        ip = resolver_instant_go(ph.parent.st_resolver, host, server_lookup_seconds);
    if (!ip) {
        LOG_VALUES("get server domain %s error!", host);
        return -1;
    }

    ph.st_server_addr = board::sock_address::ipv4(*ip, port);
    const board::unique_fd probe = connect_socket(create_socket(AF_INET, SOCK_DGRAM), ph.st_server_addr);
    if (!probe)
        return -1;
    const auto local = board::sock_address::of_socket(probe.get());
    if (local.empty()) {
        LOG_VALUES("get sock error:%m");
        return -1;
    }
    set_local_address(ph, board::sock_address::ipv4(local.ip(), ph.i_local_port));
    return 0;
}

int phone_create_socket(phone& ph) {
    board::unique_fd fd = ph.pst_relay ? share_relay_socket(ph) : open_own_socket(ph);
    if (!fd)
        return -1;
    if (options.gi_tos != 0)
        board::set_socket_option(fd.get(), IPPROTO_IP, IP_TOS, options.gi_tos);
    app& agent = ph.parent;
    ph.i_sock = ksock_register(agent.st_ksock_list, std::move(fd), transport_send, transport_recv,
                               transport_error, agent);
    for (group& grp : ph.st_groups)
        group_connect_ui(grp);
    return 0;
}

void phone_set_timer(phone& ph) {
    ktimer& timers = timers_of(ph);
    ktimer_set(timers, board::seconds_to_ms(options.keepalive_exp), phone_check_keepalive, ph);
    if (ph.pst_relay)
        ktimer_set(timers, relay_keepalive_interval_ms, phone_relay, ph);
    // Behind a NAT the rest waits until we know our public address.
    if (!ph.s_stun_server.empty()) {
        ktimer_set(timers, first_stun_interval_ms, phone_stun, ph);
        return;
    }
    for (group& grp : ph.st_groups) {
        group_connect_mg(grp);
        group_register(grp);
        if (ph.i_mwi)
            group_subscriber(grp);
    }
}

int phone_stun(phone& ph) {
    LOG_TEXT("stun msg sending!");
    const sip_destination server = destination_of(ph.s_stun_server, STUN_PORT);
    LOG_VALUES("STUN server:%s, gs_buffer:%s", ph.s_stun_server, server.host);
    msg_send(ph.parent, ph.st_stun.make_request(), server);
    return KTIMER_AGAIN;
}

} // namespace zep
