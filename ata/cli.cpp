#include "cli.h"

#include "fxo.h"
#include "fxo_utils.h"
#include "log.h"
#include "net_utils.h"
#include "uimsg.h"

#include "board/text.h"

namespace ata {
namespace {

constexpr int discovery_period_ms = 6000;
constexpr int keepalive_period_ms = 30000;

std::string status_headers(const group_cli& client) {
    return strformat("num: %s\nstate: %d", client.gsm_number, client.owner.hook);
}

void sendDiscovery(group_cli& client) {
    const std::string message = pack_event("Discovery", status_headers(client));
    LOG_INFO("\n%s", message);
    if (broadcast(client.sock.get(), message, GROUP_SERVER_PORT) < 0)
        LOG_INFO("Send discovery error.");
    start_timer(client.discovery_timer);
}

void cli_on_message(group_cli& client, std::string_view type) {
    if (board::istarts_with(type, "Discovery")) {
        stop_timer(client.discovery_timer);
        keepAlive(&client);
    }
}

void cli_callback(group_cli& client) {
    board::sock_address source;
    const auto message = receive_and_parse_uimsg(client.sock.get(), source);
    if (!message || !message->versioned || (client.configured_ip && client.configured_ip != source.ip()))
        return;
    client.server = source;
    cli_on_message(client, message->type);
}

void find_server(group_cli& client) {
    const std::string configured = line_setting(client.owner.id, "GROUP_SVR");
    if (configured.empty()) {
        sendDiscovery(client);
    } else if (const auto address = sock_aton(configured)) {
        client.configured_ip = address->ip();
        client.server =
            address->port() ? *address : board::sock_address::ipv4(address->ip(), GROUP_SERVER_PORT);
        keepAlive(&client);
    }
}

} // namespace

std::unique_ptr<group_cli> cli_create(fxo_channel& channel, int first_port) {
    const std::string gsm_number = line_setting(channel.id, "GSM_NUMBER");
    if (line_setting(channel.id, "GROUP_MODE") != "CLI" || gsm_number.empty())
        return nullptr;
    board::unique_fd sock = socket_init(first_port + channel.id);
    if (!sock) {
        LOG_INFO("listen sock failed!: %m");
        return nullptr;
    }

    auto owned = std::make_unique<group_cli>(group_cli{channel, gsm_number, std::move(sock)});
    group_cli& client = *owned;
    client.watch = board::register_sock(client.sock.get(), [&client](int) { cli_callback(client); });
    client.keepalive_timer = board::create_timer(keepalive_period_ms, [&client] { keepAlive(&client); });
    client.discovery_timer = board::create_timer(discovery_period_ms, [&client] { sendDiscovery(client); });
    find_server(client);
    return owned;
}

int keepAlive(group_cli* client) {
    if (!client)
        return -1;
    const std::string message = pack_event("KeepAlive", status_headers(*client) + '\n');
    LOG_INFO("\n%s", message);
    if (board::send_to(client->sock.get(), message, client->server) < 0)
        LOG_INFO("Send start call: %m");
    start_timer(client->keepalive_timer);
    return 0;
}

} // namespace ata
