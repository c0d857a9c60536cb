#pragma once

#include "board/clock.h"
#include "board/unique_fd.h"

#include <optional>

// How the agent ends on SIGTERM or SIGINT: it hangs up every call as its channel would, with 480 for a caller
// whose call still rings, and leaves the loop once those requests have their answers, or after two seconds.
// Otherwise a far end would stay in a call that nobody carries.

namespace zep {

struct app;

struct app_stop_state {
    app_stop_state() = default;
    app_stop_state(const app_stop_state&) = delete;
    app_stop_state& operator=(const app_stop_state&) = delete;
    // The signals get their default actions back.
    ~app_stop_state();

    board::unique_fd writer; // the signal handler's end of the pipe that the loop reads
    int i_signal = 0;        // that stopped the agent
    std::optional<board::time_point> deadline;
};

// From now on the two signals stop the agent. 0, or -1 when they cannot be caught.
int app_catch_stop_signals(app& agent);

// Hangs up every call. A second stop gives up waiting for the answers.
void app_stop(app& agent, int signal);

// Also those that have begun since the stop, which the agent would otherwise leave behind.
void app_hang_up_every_call(app& agent);

// The agent has been stopped, and its last requests have been answered or have had their time.
bool app_has_stopped(const app& agent);

} // namespace zep
