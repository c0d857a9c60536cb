#include "rtp_ports.h"

#include "key_link.h"
#include "rtp_echo.h"

#include "board/format.h"
#include "board/random.h"
#include "board/syscfg.h"
#include "board/unique_fd.h"

#include <algorithm>
#include <iostream>

namespace sim {
namespace {

using board::sock_address;

constexpr int BIND_ATTEMPTS = 100;
constexpr std::size_t MAX_DATAGRAM = 2048;
constexpr std::uint16_t ANY_REMOTE_PORT = 9;

board::unique_fd bind_udp(in_addr_t ip, std::uint16_t port) {
    auto fd = board::open_socket(AF_INET, SOCK_DGRAM);
    return fd && board::bind_to(fd.get(), sock_address::ipv4(ip, port)) == 0 ? std::move(fd)
                                                                             : board::unique_fd();
}

// Connecting a datagram socket sends nothing; it only asks the routing table.
in_addr_t own_ip_toward(const sock_address& server) {
    const auto probe = board::open_socket(AF_INET, SOCK_DGRAM);
    const auto target = sock_address::ipv4(server.ip(), ANY_REMOTE_PORT);
    if (server.ip() != INADDR_ANY && probe && board::connect_to(probe.get(), target) == 0)
        return sock_address::of_socket(probe.get()).ip();
    return board::parse_ipv4(board::getsyscfg("@eth0_ip").value_or("")).value_or(htonl(INADDR_LOOPBACK));
}

void tell(int line, std::string_view news) {
    std::cout << board::strformat("channel %d: %s\n", line, news) << std::flush;
}

void report_key(int line, char key) {
    const key_report report{.channel = static_cast<unsigned char>(line), .key = key};
    if (const auto vboard = sock_address::local(KEY_LINK_PATH))
        board::send_to(board::open_socket(AF_UNIX, SOCK_DGRAM).get(),
                       {reinterpret_cast<const char*>(&report), sizeof report}, *vboard);
    tell(line, board::strformat("key %c", key));
}

} // namespace

class rtp_ports::port : public mg_carrier {
public:
    port(rtp_ports& owner, int line, const sock_address& local, board::unique_fd rtp, board::unique_fd rtcp)
        : owner_(owner), line_(line), local_(local), rtp_(std::move(rtp)), rtcp_(std::move(rtcp)) {
        owner_.ports_.insert(this);
        tell(line_, "opened " + local_.text());
    }
    ~port() override {
        owner_.ports_.erase(this);
        tell(line_, "closed " + local_.text());
    }

    sock_address local_rtp() const override { return local_; }
    bool send_key(int payload_type, char key) override { return echo_.send_key(payload_type, key); }
    void follow(const mg_channel& channel) override {
        remote_ = channel.remote_rtp;
        echo_.follow(channel);
    }

    int fd() const { return rtp_.get(); }
    std::optional<board::time_point> next_tick() const { return echo_.next_tick(); }

    void work() {
        char datagram[MAX_DATAGRAM];
        for (ssize_t size = 0; (size = ::recv(fd(), datagram, sizeof datagram, 0)) >= 0;)
            if (const auto key = echo_.receive({datagram, static_cast<std::size_t>(size)}))
                report_key(line_, *key);
        // The address 0.0.0.0 puts a call on hold (RFC 2543, B.5); to the kernel it would mean this host.
        for (const auto& packet : echo_.take_due_packets())
            if (remote_.ip() != INADDR_ANY)
                board::send_to(fd(), packet, remote_);
    }

private:
    rtp_ports& owner_;
    int line_;
    sock_address local_;
    sock_address remote_;
    board::unique_fd rtp_;
    board::unique_fd rtcp_; // never read: it is there so that the peer's reports draw no ICMP error
    rtp_echo echo_{board::random_u32()};
};

// RTP takes an even port and RTCP the next (RFC 3550, 11).
std::unique_ptr<mg_carrier> rtp_ports::open(int line, const sock_address& server) {
    const in_addr_t own_ip = own_ip_toward(server);
    // A gateway that works on loopback opens nothing to the network.
    const in_addr_t bound_ip = own_ip == htonl(INADDR_LOOPBACK) ? own_ip : INADDR_ANY;
    for (int attempt = 0; attempt < BIND_ATTEMPTS; ++attempt) {
        auto rtp = bind_udp(bound_ip, 0);
        const std::uint16_t given = sock_address::of_socket(rtp.get()).port();
        const bool odd = given % 2 != 0;
        auto rtcp = rtp ? bind_udp(bound_ip, odd ? given - 1 : given + 1) : board::unique_fd();
        if (!rtcp)
            continue;
        if (odd)
            std::swap(rtp, rtcp);
        return std::make_unique<port>(*this, line, sock_address::ipv4(own_ip, odd ? given - 1 : given),
                                      std::move(rtp), std::move(rtcp));
    }
    return nullptr;
}

std::vector<int> rtp_ports::descriptors() const {
    std::vector<int> fds(ports_.size());
    std::ranges::transform(ports_, fds.begin(), &port::fd);
    return fds;
}

int rtp_ports::wait_ms() const {
    auto first = board::time_point::max();
    for (const port* each : ports_)
        first = std::min(first, each->next_tick().value_or(first));
    return first == board::time_point::max() ? -1 : board::ms_until(first);
}

void rtp_ports::work() {
    for (port* each : ports_)
        each->work();
}

} // namespace sim
