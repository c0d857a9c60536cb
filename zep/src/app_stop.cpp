#include "app_stop.h"

#include "app.h"
#include "line_calls.h"
#include "log.h"

#include <fcntl.h>

#include <csignal>
#include <vector>

namespace zep {
namespace {

constexpr std::chrono::seconds stop_grace{2};
constexpr int stop_signals[] = {SIGTERM, SIGINT};

// All that a handler may touch.
volatile std::sig_atomic_t g_stop_writer = -1;

extern "C" void on_stop_signal(int signal) {
    const int saved_errno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a stop.
    [[maybe_unused]] const ssize_t written = ::write(g_stop_writer, &number, 1);
    errno = saved_errno;
}

int stop_signal_recv(ksock& sock, app& agent) {
    unsigned char numbers[16];
    const ssize_t size = ::read(sock.fd.get(), numbers, sizeof numbers);
    for (ssize_t index = 0; index < size; ++index)
        app_stop(agent, numbers[index]);
    return 0;
}

int stop_signal_idle(ksock& /*sock*/, app& /*agent*/) {
    return 0;
}

void set_stop_action(void (*action)(int)) {
    struct sigaction handling {};
    handling.sa_handler = action;
    sigemptyset(&handling.sa_mask);
    handling.sa_flags = SA_RESTART;
    for (const int signal : stop_signals)
        ::sigaction(signal, &handling, nullptr);
}

} // namespace

app_stop_state::~app_stop_state() {
    if (!writer)
        return;
    set_stop_action(SIG_DFL);
    g_stop_writer = -1;
}

int app_catch_stop_signals(app& agent) {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        LOG_VALUES("pipe error:%m");
        return -1;
    }
    agent.st_stop.writer.reset(ends[1]);
    ksock_register(agent.st_ksock_list, board::unique_fd(ends[0]), stop_signal_idle, stop_signal_recv,
                   stop_signal_idle, agent);
    g_stop_writer = ends[1];
    set_stop_action(on_stop_signal);
    return 0;
}

void app_stop(app& agent, int signal) {
    app_stop_state& stop = agent.st_stop;
    if (stop.deadline) {
        stop.deadline = board::now();
        return;
    }
    LOG_TEXT("signal %d: hanging up every call", signal);
    stop.i_signal = signal;
    stop.deadline = board::now() + stop_grace;
    app_hang_up_every_call(agent);
}

void app_hang_up_every_call(app& agent) {
    for (group& grp : agent.st_phone.st_groups) {
        for (line& ln : grp.st_lines) {
            // Each call leaves the list as it is hung up.
            std::vector<call*> calls;
            for (call& c : ln.st_calls)
                calls.push_back(&c);
            for (call* c : calls)
                hang_up(*c, SIP_TEMPORARILY_UNAVAILABLE);
        }
    }
}

bool app_has_stopped(const app& agent) {
    const auto& deadline = agent.st_stop.deadline;
    return deadline && (board::now() >= *deadline || !agent.st_phone.pst_osip.awaits_answers());
}

} // namespace zep
