// mg stands in for the board's media daemon: a caller hears an echo, and keys pass by RFC 2833.

#include "channel_count.h"
#include "mg_server.h"
#include "rtp_ports.h"

#include "board/format.h"
#include "board/text.h"

#include <poll.h>
#include <sys/signalfd.h>

#include <csignal>
#include <iostream>

namespace {

constexpr int DEFAULT_TCP_PORT = 6221;

constexpr std::string_view USAGE =
    "usage: mg [ADDRESS]...\n"
    "Serves one channel on each ADDRESS, which is the path of a local socket or A.B.C.D[:PORT].\n"
    "Without any: /tmp/mg0, /tmp/mg1 and so on, for as many channels as TELPORT says.\n";

// Numbers the paths from 0. A TELPORT of 0 gives an empty list.
std::vector<std::string> default_addresses() {
    std::vector<std::string> addresses(sim::configured_channel_count());
    for (int line = 0; auto& address : addresses)
        address = sim::mg_socket_path(line++);
    return addresses;
}

std::optional<board::sock_address> parse_address(std::string_view text) {
    // A slash marks a socket's path, so a local name without one would be taken for an IPv4
    // address.
    if (text.find('/') != std::string_view::npos)
        return board::sock_address::local(text);
    const auto [host, port_text] = board::cut(text, ':');
    const auto ip = board::parse_ipv4(host);
    // Without a colon the default port applies. A colon with nothing after it gives port 0, which
    // lets the system choose one.
    const int port = port_text ? board::to_int(*port_text) : DEFAULT_TCP_PORT;
    // Checked before the port is narrowed to 16 bits, where 65536 would turn into 0.
    if (!ip || port < 0 || port > UINT16_MAX)
        return std::nullopt;
    return board::sock_address::ipv4(*ip, port);
}

bool listen_on(sim::mg_server& server, const std::string& text) {
    const auto address = parse_address(text);
    if (!address) {
        std::cerr << USAGE;
        return false;
    }
    const auto bound = server.listen(*address);
    if (!bound) {
        // %m prints errno, so nothing that may change it should come between listen() and here.
        std::cerr << board::strformat("mg: cannot listen on %s: %m\n", text);
        return false;
    }
    // The bound address is shown because its port may differ from a requested 0. endl flushes, so
    // a program reading through a pipe sees the line at once.
    std::cout << "listening on " << bound->text() << std::endl;
    return true;
}

// Becomes readable when the program is asked to end.
board::unique_fd stop_signals() {
    // The signals must be blocked, or their default action would end the program before the
    // descriptor could report them.
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGTERM);
    ::sigaddset(&signals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    return board::unique_fd(::signalfd(-1, &signals, SFD_CLOEXEC));
}

void run(sim::mg_server& server, sim::rtp_ports& ports, int stop) {
    for (;;) {
        // Built anew each round, as the ports' descriptors may change. The stop descriptor must
        // stay first, for front() below.
        std::vector<pollfd> watched{{.fd = stop, .events = POLLIN}, {.fd = server.fd(), .events = POLLIN}};
        for (const int fd : ports.descriptors())
            watched.push_back({.fd = fd, .events = POLLIN});
        // A timeout goes on to work() as well, so the ports get their turn when no packet comes.
        if (::poll(watched.data(), watched.size(), ports.wait_ms()) > 0 && watched.front().revents)
            return;
        ports.work();
        server.serve();
    }
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN); // whoever reads the output may go first
    // Done before listening, so a signal during the start stays pending and ends run() at its
    // first poll.
    const auto stop = stop_signals();

    // Declared before the backend and the server, and so destroyed after them, because the backend
    // keeps a pointer to it.
    sim::rtp_ports ports;
    const sim::mg_backend backend{sim::g711_codecs(), std::bind_front(&sim::rtp_ports::open, &ports)};
    sim::mg_server server(backend);
    // One address that fails ends the program, even if others are already being served.
    for (const auto& address :
         argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : default_addresses())
        if (!listen_on(server, address))
            return 1;
    run(server, ports, stop.get());
    return 0;
}
