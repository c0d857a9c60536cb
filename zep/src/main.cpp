#include "app.h"
#include "log.h"
#include "timer_keys.h"

#include <poll.h>

#include <csignal>

namespace {

// An agent that cannot start stays idle. Its supervisor would only start it again with the same settings.
[[noreturn]] void loop() {
    for (;;)
        ::poll(nullptr, 0, -1);
}

} // namespace

int main(int argc, char** argv) {
    // Whoever reads the log or the console may go away.
    std::signal(SIGPIPE, SIG_IGN);

    zep::set_osip_default_value();
    const zep::cmd_options cmd = zep::parse_cmd(argc, argv);
    static zep::app ast_app;
    if (zep::app_init(ast_app, cmd) < 0) {
        LOG_TEXT("App init error!");
        loop();
    }
    zep::app_catch_stop_signals(ast_app);
    zep::app_run(ast_app);

    // Whoever started the agent sees that the signal ended it.
    const int signal = ast_app.st_stop.i_signal;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal;
}
