// Lets a system test drive the agent's resolver and relay client alone. It takes the agent's command line,
// reads one command from each line of its input, and prints "= " and the result of each.

#include "zep/src/log.h"
#include "zep/src/options.h"
#include "zep/src/relay_choice.h"
#include "zep/src/resolv.h"
#include "zep/src/srv.h"

#include "board/files.h"
#include "board/text.h"

#include <poll.h>

#include <iostream>
#include <map>

namespace zep {
namespace {

using arguments = std::vector<std::string_view>;

cmd_options command_line;
ksock_list sockets;
resolver names(sockets);
std::unique_ptr<relay> bound;

std::string text_of(std::optional<in_addr_t> ip) {
    return ip ? board::dotted(*ip) : "none";
}

std::string text_of(const std::optional<board::sock_address>& address) {
    return address ? address->text() : "none";
}

std::string status_of(ssize_t result) {
    return result < 0 ? strformat("error %d", relay_get_last_error(*bound)) : "ok";
}

std::string start_resolver(const arguments&) {
    return std::to_string(resolver_start(names, "/etc/resolv.conf", "/etc/hosts"));
}

// NAME
std::string look_up(const arguments& words) {
    std::string result;
    resolver_go(names, words.at(1), [&](std::optional<in_addr_t> ip) { result = text_of(ip); });
    for (resolver_run(names); result.empty(); resolver_run(names))
        ksock_run(sockets, 100);
    return result;
}

// NAME [SECONDS]
std::string look_up_blocking(const arguments& words) {
    return text_of(resolver_instant_go(names, words.at(1), words.size() > 2 ? board::to_int(words[2]) : 60));
}

// DOMAIN
std::string look_up_service(const arguments& words) {
    int kind = 0;
    const auto best = getsrvadr(words.at(1), kind);
    return strformat("%s %s %d", text_of(best), text_of(get_secondary_server()), kind);
}

std::string bind_relay(const arguments&) {
    bound = bind_relay_server(command_line);
    return text_of(relay_getsockname(*bound));
}

// ADDRESS TEXT
std::string send_datagram(const arguments& words) {
    return status_of(relay_sendto(*bound, words.at(2), 0, parse_sockaddr_in(words.at(1)).value()));
}

std::string receive_datagram(const arguments&) {
    board::sock_address source;
    board::wait_for_socket(relay_socket_no(*bound), POLLIN, std::nullopt);
    const ssize_t size = relay_recvfrom(*bound, gs_buffer, 0, source);
    return size < 0 ? status_of(size) : source.text() + " " + std::string(gs_buffer.data(), size);
}

// Once the server has sent something on the control connection, or closed it.
std::string await_control(const arguments&) {
    return status_of(-board::wait_for_socket(bound->control_socket.get(), POLLIN, std::nullopt));
}

std::string keep_alive(const arguments&) {
    return status_of(relay_keepalive(*bound));
}

// TARGET TEXT: sends the text over a relayed connection, and gives the answer, which is as long.
std::string converse(const arguments& words) {
    bound = relay_socket(AF_INET, SOCK_STREAM, 0);
    relay_setopt(*bound, RELAY_OPT_SERVER, parse_sockaddr_in(command_line.s_relay_server.value()).value());
    relay_setopt(*bound, RELAY_OPT_USER, command_line.s_relay_user);
    relay_setopt(*bound, RELAY_OPT_PASSWORD, command_line.s_relay_passwd);
    std::string reply(words.at(2).size(), '?');
    if (relay_connect(*bound, parse_sockaddr_in(words.at(1)).value()) < 0 ||
        relay_send(*bound, words.at(2), 0) < 0 || relay_recv(*bound, reply, MSG_WAITALL) < 0)
        return status_of(-1);
    return reply;
}

} // namespace
} // namespace zep

int main(int argc, char** argv) {
    using namespace zep;
    const std::map<std::string_view, std::string (*)(const arguments&)> commands = {
        {"start", start_resolver},  {"lookup", look_up},      {"instant", look_up_blocking},
        {"srv", look_up_service},   {"bind", bind_relay},     {"send", send_datagram},
        {"recv", receive_datagram}, {"await", await_control}, {"keepalive", keep_alive},
        {"converse", converse},
    };
    command_line = parse_cmd(argc, argv);
    for (std::string line; std::getline(std::cin, line);) {
        const arguments words = board::split(line, " ");
        board::write_all(STDOUT_FILENO, "= " + commands.at(words.at(0))(words) + "\n");
    }
}
