#include "svr.h"

#include "fxo.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"
#include "net_utils.h"

#include "board/text.h"

#include <algorithm>

namespace ata {
namespace {

constexpr int peer_lifetime_ms = 65000;
constexpr int forward_pause_ms = 6000;
constexpr std::size_t max_peers = 256;
constexpr std::size_t max_number = 49; // in a command of 63 characters
constexpr int max_waiting_forwards = 4;

// The modes of "AT+CCFC", 3GPP TS 27.007 7.11.
enum forward_mode { FORWARD_REGISTER = 3, FORWARD_ERASE = 4 };

using peer_entry = std::unique_ptr<group_peer>;

template <class Predicate>
const peer_entry* find_peer(const group_svr& server, Predicate matches) {
    const auto found =
        std::ranges::find_if(server.peers, [&](const peer_entry& peer) { return matches(*peer); });
    return found == server.peers.end() ? nullptr : &*found;
}

bool is_forward_command(const gsm_cmd& command) {
    return command.text.starts_with("AT+CCFC=0,") && command.text.ends_with('"');
}

// Each of these commands overrides those before it, so the oldest can give way when they come faster than
// the module takes them. Without a network only one may wait, or the poll would never learn of its return.
void call_forward(gsm_module& module, std::string_view number, forward_mode mode) {
    LOG_CHECK_POINT();
    const int limit = module.reg_state == REG_REGISTERED ? max_waiting_forwards : 1;
    while (std::ranges::count_if(module.queue, is_forward_command) >= limit)
        datalist_remove_data(module.queue, *std::ranges::find_if(module.queue, is_forward_command));
    gsm_push_command(module, strformat("AT+CCFC=0,%d,\"%s\"", mode, number), forward_pause_ms);
}

void end_forwarding(group_svr& server, group_peer& peer) {
    if (std::exchange(peer.forwarded, false))
        call_forward(server.module, peer.number, FORWARD_ERASE);
}

// The idle peer whose turn it is; null when there is none, or when calls already go to an idle one.
group_peer* get_idle_cli(group_svr& server) {
    if (find_peer(server, [](const group_peer& peer) { return peer.state == ON_HOOK && peer.forwarded; }))
        return nullptr;
    const peer_entry* idle = find_peer(server, [](const group_peer& peer) { return peer.state == ON_HOOK; });
    auto chosen = idle ? datalist_remove_data(server.peers, *idle) : std::nullopt;
    return chosen ? datalist_append(server.peers, std::move(*chosen)).get() : nullptr;
}

void forward_to_idle_peer(group_svr& server) {
    group_peer* peer = get_idle_cli(server);
    if (!peer)
        return;
    LOG_CHECK_POINT();
    // The network keeps one number: erasing an earlier one later would erase this one.
    reset_cli_cf(&server);
    peer->forwarded = server.module.reg_state == REG_REGISTERED;
    call_forward(server.module, peer->number, FORWARD_REGISTER);
}

const peer_entry* search_exist_num(const group_svr& server, std::string_view number) {
    return find_peer(server, [&](const group_peer& peer) { return peer.number == number; });
}

void cli_expiry(group_svr& server, group_peer& peer) {
    LOG_CHECK_POINT();
    end_forwarding(server, peer);
    datalist_remove_data(server.peers, *search_exist_num(server, peer.number));
    forward_to_idle_peer(server);
}

group_peer& client_create(group_svr& server, std::string_view number) {
    group_peer& peer = *datalist_append(server.peers, std::make_unique<group_peer>());
    peer.number = number;
    peer.expiry_timer = board::create_timer(peer_lifetime_ms, [&server, &peer] { cli_expiry(server, peer); });
    return peer;
}

void cli_keepalive(group_peer& peer, int state) {
    peer.state = state;
    start_timer(peer.expiry_timer);
}

// The value of the last header whose name begins so.
std::optional<std::string_view> header_value(const uimsg& message, std::string_view name) {
    std::optional<std::string_view> value;
    for (const uimsg_header& header : message.headers)
        if (board::istarts_with(header.name, name))
            value = header.value;
    return value;
}

bool is_gsm_number(std::string_view text) {
    return !text.empty() && text.size() <= max_number && text.find_first_not_of("0123456789+*#") == text.npos;
}

void handle_keep_alive(group_svr& server, const uimsg& message) {
    const auto number = header_value(message, "num");
    const auto state = header_value(message, "state");
    if (!number || !state)
        return;
    LOG_INFO("num=%s state=%s", *number, *state);
    const peer_entry* known = search_exist_num(server, *number);
    if (!is_gsm_number(*number) || (!known && datalist_size(server.peers) >= max_peers))
        return;

    group_peer& peer = known ? **known : client_create(server, *number);
    cli_keepalive(peer, board::to_int(*state));
    if (peer.state == OFF_HOOK && peer.forwarded) {
        LOG_CHECK_POINT();
        end_forwarding(server, peer);
    }
    forward_to_idle_peer(server);
}

void sendDiscoveryAck(const group_svr& server, const board::sock_address& peer_addr) {
    if (board::send_to(server.sock.get(), pack_event("Discovery", "action:Ack"), peer_addr) < 0)
        LOG_INFO("Send discovery error.");
}

void svr_callback(group_svr& server) {
    board::sock_address peer_addr;
    if (const auto message = receive_and_parse_uimsg(server.sock.get(), peer_addr))
        svr_on_message(server, *message, peer_addr);
}

} // namespace

std::unique_ptr<group_svr> svr_create(gsm_module& module, std::uint16_t port) {
    if (line_setting(module.owner.id, "GROUP_MODE") != "SVR")
        return nullptr;
    board::unique_fd sock = socket_init(port);
    if (!sock) {
        LOG_INFO("listen sock failed!: %m");
        return nullptr;
    }

    auto owned = std::make_unique<group_svr>(module, std::move(sock));
    group_svr& server = *owned;
    server.watch = board::register_sock(server.sock.get(), [&server](int) { svr_callback(server); });
    LOG_INFO("group server created!");
    return owned;
}

void svr_on_message(group_svr& server, const uimsg& message, const board::sock_address& peer_addr) {
    const bool discovery = board::istarts_with(message.type, "Discovery");
    if (discovery)
        sendDiscoveryAck(server, peer_addr);
    if (discovery || board::istarts_with(message.type, "KeepAlive"))
        handle_keep_alive(server, message);
}

void reset_cli_cf(group_svr* server) {
    if (server)
        for (const peer_entry& peer : server->peers)
            peer->forwarded = false;
}

} // namespace ata
