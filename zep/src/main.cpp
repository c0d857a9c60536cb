#include "app.h"
#include "log.h"
#include "timer_keys.h"

#include "board/files.h"

#include <poll.h>

#include <csignal>

namespace {

constexpr std::string_view usage = R"(Usage: zep [OPTION]...
The SIP agent of the gateway: it registers the gateway's SIP accounts, and carries the calls and text messages
of each channel of ata to SIP and back. With --syscfg it takes its groups, lines and accounts from the board's
store, with --envcfg from the environment, and otherwise from its options; the SIP timer keys always come from
the store. docs/configuration.md describes every option and key.
)";

bool asks_for_help(int argc, char** argv) {
    for (int index = 1; index < argc && std::string_view(argv[index]) != "--"; ++index)
        if (std::string_view(argv[index]) == "--help")
            return true;
    return false;
}

// An agent that cannot start stays idle. Its supervisor would only start it again with the same settings.
[[noreturn]] void loop() {
    for (;;)
        ::poll(nullptr, 0, -1);
}

} // namespace

int main(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        board::write_all(STDOUT_FILENO, usage);
        return 0;
    }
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
