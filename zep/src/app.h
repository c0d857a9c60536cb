#pragma once

#include "app_stop.h"
#include "ksock.h"
#include "ktimer.h"
#include "options.h"
#include "phone.h"
#include "resolv.h"

namespace zep {

// The root of the agent's tree: app > phone > groups > lines > calls and transfers, and
// groups > accounts > identities.
struct app {
    app_stop_state st_stop;
    ktimer st_timer;
    ksock_list st_ksock_list;
    resolver st_resolver{st_ksock_list};
    phone st_phone{*this};
    board::sock_address s_last_source; // of the SIP datagram received last
};

template <class Object>
app& app_of(Object& object) {
    return obj_find_parent<app>(object);
}

template <class Object>
phone& phone_of(Object& object) {
    return obj_find_parent<phone>(object);
}

template <class Object>
ktimer& timers_of(Object& object) {
    return app_of(object).st_timer;
}

// Configures the agent and brings it onto the network. Blocks until its server can be reached. 0 or -1.
int app_init(app& agent, const cmd_options& cmd);

// Milliseconds until the stack or a timer has work.
int app_get_timeout(const app& agent);

// One turn of the main loop, which waits for its sockets no longer than `max_wait_ms`. How many of them had
// something to do.
int app_turn(app& agent, int max_wait_ms);

// The main loop, until the agent has been stopped.
void app_run(app& agent);

} // namespace zep
