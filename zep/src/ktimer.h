#pragma once

#include "klist.h"

#include "board/clock.h"

#include <functional>

namespace zep {

struct ktimer;

// What a timer's callback returns: KTIMER_AGAIN to run again after the same interval.
constexpr int KTIMER_DONE = 0;
constexpr int KTIMER_AGAIN = 1;

template <class Client>
using ktimer_callback = int (*)(Client&);

// The base of whatever timers are armed for. Its timers go with it.
class ktimer_client {
public:
    ktimer_client() = default;
    ktimer_client(const ktimer_client&) = delete;
    ktimer_client& operator=(const ktimer_client&) = delete;

protected:
    ~ktimer_client();

private:
    friend struct ktimer_item;

    ktimer* timers_ = nullptr;
    int armed_ = 0;
};

struct ktimer_item {
    // Tells callbacks apart, whatever their client's class; never called.
    using identity = void (*)();

    ktimer_item(ktimer& timers, ktimer_client& client);
    ktimer_item(const ktimer_item&) = delete;
    ktimer_item& operator=(const ktimer_item&) = delete;
    ~ktimer_item();

    bool operator<(const ktimer_item& other) const { return expiry < other.expiry; }
    void forget_client();

    board::time_point expiry;
    std::chrono::milliseconds interval{};
    identity callback = nullptr;
    ktimer_client* arg; // null once the client has gone
    std::function<int()> fire;
};

// The timer set. Timers of equal expiry fire in the order in which they were armed.
struct ktimer {
    klist<ktimer_item, KLIST_ASCENDING> items;
    ktimer_item* running = nullptr; // out of the list while its callback runs

    void arm(int interval_ms, ktimer_item::identity callback, ktimer_client& arg, std::function<int()> fire);
    void cancel(ktimer_item::identity callback, const ktimer_client& arg);
};

// Arms a timer. The same callback and argument twice give two timers.
template <class Client>
void ktimer_set(ktimer& timers, int interval_ms, ktimer_callback<Client> callback, Client& arg) {
    timers.arm(interval_ms, reinterpret_cast<ktimer_item::identity>(callback), arg,
               [callback, &arg] { return callback(arg); });
}

// Cancels the earliest timer with this callback and argument. A running callback is not reached: its result
// alone decides whether it runs again.
template <class Client>
void ktimer_reset(ktimer& timers, ktimer_callback<Client> callback, Client& arg) {
    timers.cancel(reinterpret_cast<ktimer_item::identity>(callback), arg);
}

// Arms a timer in the place of the one that may be running down.
template <class Client>
void ktimer_restart(ktimer& timers, int interval_ms, ktimer_callback<Client> callback, Client& arg) {
    ktimer_reset(timers, callback, arg);
    ktimer_set(timers, interval_ms, callback, arg);
}

// Cancels every timer of a client, a running one included.
void ktimer_reset_all(ktimer& timers, const ktimer_client& arg);

// Milliseconds until the first expiry; -1 when no timer is armed.
int ktimer_get_timeout(const ktimer& timers);

// Fires every timer whose expiry has passed.
void ktimer_run(ktimer& timers);

} // namespace zep
