#include "controller.h"

#include "board/debug_log.h"

#include <csignal>

int main() {
    std::signal(SIGCHLD, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    board::app_init("ata");

    const auto app = ata::controller_create();
    if (!app)
        return -1;
    board::app_run();
}
