#include "controller.h"

#include "board/debug_log.h"
#include "board/files.h"

#include <unistd.h>

#include <csignal>
#include <string_view>

namespace {

constexpr std::string_view usage = R"(Usage: ata
The channel controller of the gateway: it drives the GSM modules, decides who may call, and carries calls and
text messages between the GSM network and zep. It takes no options: its settings are keys of the board's
store, which syscfg shows and changes. docs/configuration.md describes every key.
)";

bool asks_for_help(int argc, char** argv) {
    for (int index = 1; index < argc; ++index)
        if (std::string_view(argv[index]) == "--help")
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (asks_for_help(argc, argv)) {
        board::write_all(STDOUT_FILENO, usage);
        return 0;
    }
    std::signal(SIGCHLD, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    board::app_init("ata");

    const auto app = ata::controller_create();
    if (!app)
        return -1;
    board::app_run();
}
