#include "relay_choice.h"

#include "log.h"
#include "options.h"

#include "board/text.h"

#include <cerrno>
#include <cstdlib>

namespace zep {
namespace {

using board::sock_address;

constexpr int ATTEMPTS_PER_SERVER = 5;

// Takes the first "host[:port]" off a list that is separated by commas; none when its host is unknown.
// `cursor` is absent after the last.
std::optional<sock_address> get_next_relay_server_addr(std::optional<std::string_view>& cursor,
                                                       int default_port) {
    const auto [entry, rest] = board::cut(*cursor, ',');
    cursor = rest;
    const auto [host, port] = board::cut(entry, ':');
    const auto ip = board::lookup_host(host);
    if (!ip) {
        LOG_TEXT("cannot relove relay server name");
        return std::nullopt;
    }
    return sock_address::ipv4(*ip, port ? board::to_int(*port) : default_port);
}

void configure(relay& handle, const sock_address& server, const cmd_options& command_line) {
    relay_setopt(handle, RELAY_OPT_SERVER, server);
    relay_setopt(handle, RELAY_OPT_USER, command_line.s_relay_user);
    relay_setopt(handle, RELAY_OPT_PASSWORD, command_line.s_relay_passwd);
    relay_setopt(handle, RELAY_OPT_NEW_ENCRYPT, command_line.i_relay_encrypt);
    relay_setopt(handle, RELAY_OPT_UDP_EXT1, command_line.i_relay_udp_ext1);
    relay_setopt(handle, RELAY_OPT_BIND_EXT1, command_line.i_relay_bind_ext1);
}

} // namespace

std::unique_ptr<relay> bind_relay_server(const cmd_options& command_line) {
    LOG_TEXT(RED("use relay server"));
    for (std::optional<std::string_view> cursor = command_line.s_relay_server; cursor;) {
        const auto server = get_next_relay_server_addr(cursor, command_line.i_relay_port);
        if (!server)
            continue;
        LOG_VALUES("trying relay server: %s:%d", server->host(), server->port());
        for (int attempt = 0; attempt < ATTEMPTS_PER_SERVER; ++attempt) {
            auto handle = relay_socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            if (!handle) {
                LOG_TEXT("cannot create relay socket");
                return nullptr;
            }
            configure(*handle, *server, command_line);
            if (relay_bind(*handle, sock_address::ipv4(INADDR_ANY, 0)) == 0)
                return handle;
            if (relay_get_last_error(*handle) == ETIMEDOUT)
                break;
        }
    }
    LOG_TEXT("cannot bind relay socket!");
    std::exit(-1);
}

} // namespace zep
