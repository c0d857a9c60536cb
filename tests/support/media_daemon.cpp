#include "media_daemon.h"

#include "board/posix.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <system_error>
#include <utility>

namespace test {
namespace {

constexpr unsigned FIRST_RTP_PORT = 20000;
constexpr unsigned RTP_PORT_PAIRS = 10000;
constexpr std::size_t MAX_HISTORY = 1000; // so that a long run which never asks does not grow

board::sock_address loopback(std::uint16_t port) {
    return board::sock_address::ipv4(htonl(INADDR_LOOPBACK), port);
}

board::sock_address listen_or_throw(std::optional<sim::mg_server>& server,
                                    const std::optional<board::sock_address>& address) {
    const auto bound = server && address ? server->listen(*address) : std::nullopt;
    if (!bound)
        throw std::system_error(errno, std::generic_category(), "the media daemon cannot listen");
    return *bound;
}

template <class Item>
void remember(std::deque<Item>& history, Item item) {
    history.push_back(std::move(item));
    if (history.size() > MAX_HISTORY)
        history.pop_front();
}

template <class Item>
std::vector<Item> take_all(std::deque<Item>& history) {
    const auto taken = std::exchange(history, {});
    return {taken.begin(), taken.end()};
}

// False when `stop` has been signalled.
bool wait_for_work(int work, int stop) {
    pollfd watched[] = {{.fd = work, .events = POLLIN}, {.fd = stop, .events = POLLIN}};
    board::retry_on_eintr([&] { return ::poll(watched, std::size(watched), -1); });
    return watched[1].revents == 0;
}

} // namespace

class media_daemon::silent_carrier : public sim::mg_carrier {
public:
    silent_carrier(media_daemon& daemon, int line)
        : daemon_(daemon), line_(line),
          port_(FIRST_RTP_PORT + daemon.channels_opened_++ % RTP_PORT_PAIRS * 2) {}

    board::sock_address local_rtp() const override { return loopback(port_); }
    void follow(const sim::mg_channel&) override {}
    bool send_key(int payload_type, char key) override {
        remember(daemon_.keys_, {line_, payload_type, key});
        return true;
    }

private:
    media_daemon& daemon_;
    int line_;
    std::uint16_t port_;
};

media_daemon::media_daemon(int lines) : lines_(lines) {
    backend_.codecs = sim::g711_codecs();
    backend_.open_carrier = [this](int line, const board::sock_address&) {
        return std::make_unique<silent_carrier>(*this, line);
    };
    start();
}

void media_daemon::stop() {
    if (thread_.joinable()) {
        ::eventfd_write(stop_signal_.get(), 1);
        thread_.join();
    }
    server_.reset();
}

void media_daemon::start() {
    stop();
    const int work = server_.emplace(backend_, std::bind_front(&media_daemon::intercept, this)).fd();
    for (int line = 0; line < lines_; ++line)
        listen_or_throw(server_, board::sock_address::local(sim::mg_socket_path(line)));
    stop_signal_.reset(::eventfd(0, EFD_CLOEXEC));
    thread_ = std::thread([this, work] {
        while (wait_for_work(work, stop_signal_.get()))
            catch_up();
    });
}

std::string media_daemon::listen_on_tcp(std::string_view address, std::uint16_t port) {
    const auto lock = catch_up();
    return listen_or_throw(server_, board::sock_address::ipv4(board::parse_ipv4(address).value(), port))
        .text();
}

void media_daemon::offer_codecs(const std::vector<std::string>& names) {
    const auto lock = catch_up();
    backend_.codecs.clear();
    for (const auto& name : names)
        backend_.codecs.push_back({.name = name});
}

void media_daemon::refuse_next(sim::mg_request request) {
    answer_next(request, {sim::mg_packet(sim::mg_error_reply("refused by the test"))});
}

void media_daemon::hang_up_on_next(sim::mg_request request) {
    answer_next(request, {.hang_up = true});
}

void media_daemon::answer_next(sim::mg_request request, sim::mg_server::raw_reply reply) {
    const auto lock = catch_up();
    arranged_.emplace(request, std::move(reply));
}

std::vector<sim::mg_session_state> media_daemon::sessions() {
    const auto lock = catch_up();
    return server_ ? server_->sessions() : std::vector<sim::mg_session_state>();
}

std::vector<sim::mg_channel> media_daemon::channels() {
    std::vector<sim::mg_channel> open;
    for (const auto& session : sessions())
        for (const auto& [id, each] : session.channels)
            open.push_back(each);
    return open;
}

std::size_t media_daemon::connection_count() {
    const auto lock = catch_up();
    return server_ ? server_->connection_count() : 0;
}

sim::mg_channel media_daemon::channel() {
    const auto open = channels();
    if (open.empty())
        throw std::runtime_error("the media daemon has no open channel");
    return open.back();
}

std::vector<media_daemon::sent_key> media_daemon::take_keys() {
    const auto lock = catch_up();
    return take_all(keys_);
}

std::vector<std::string> media_daemon::take_requests() {
    const auto lock = catch_up();
    return take_all(requests_);
}

// Whichever thread comes first serves what is waiting, such as a connection that was just closed.
std::unique_lock<std::mutex> media_daemon::catch_up() {
    std::unique_lock lock(mutex_);
    if (server_)
        server_->serve();
    return lock;
}

std::optional<sim::mg_server::raw_reply> media_daemon::intercept(std::string_view request) {
    remember(requests_, std::string(request));
    const auto kind = static_cast<sim::mg_request>(request.empty() ? 0 : request.front());
    if (!arranged_.contains(kind))
        return std::nullopt;
    return std::move(arranged_.extract(arranged_.lower_bound(kind)).mapped());
}

} // namespace test
