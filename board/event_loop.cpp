/*
 * Runs the timers and descriptor callbacks of one thread from the shared `loop`. A turn polls the
 * watched descriptors, calls back for those that are ready and then fires the timers that are due.
 * A handle and the loop share each state, and dropping the handle takes it off the loop's list.
 * app_run sleeps in poll until the next timer or the end of a rest, while app_turn does one turn
 * without waiting.
 */
#include "event_loop.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace board {

using std::chrono::milliseconds;

struct timer_state {
    std::function<void()> callback;
    milliseconds interval{};
    // Empty while the timer is stopped.
    std::optional<time_point> due;
    // Empty for a single shot. It is a copy of the interval made at the start, so a new interval
    // leaves a running beat alone.
    std::optional<milliseconds> period;
    // Counts the starts of all timers, so that those due together fire in the order of their starts.
    std::uint64_t serial = 0;
};

struct watch_state {
    int fd = -1;
    short events = POLLIN;
    std::function<void(int)> callback;
    // Until then the descriptor is left out of poll.
    std::optional<time_point> resting_until;
};

namespace {

constexpr milliseconds rest_period{100};

// The loop shares what the handles own, so that a callback outlives the handle that it drops.
struct event_loop {
    std::vector<std::shared_ptr<timer_state>> timers;
    std::vector<std::shared_ptr<watch_state>> watches;
    std::uint64_t starts = 0;

    // The descriptors of the current turn. They are members only to keep their storage.
    std::vector<std::shared_ptr<watch_state>> polled;
    // Entry i belongs to polled[i], so the two must be filled and cleared together.
    std::vector<pollfd> poll_set;
} loop;

void arm(timer_state& state, time_point due) {
    state.due = due;
    state.serial = ++loop.starts;
}

void forget(const std::shared_ptr<timer_state>& state) {
    if (state)
        std::erase(loop.timers, state);
}

void forget(const std::shared_ptr<watch_state>& state) {
    if (!state)
        return;
    // A watch dropped in mid-turn may still stand in loop.polled, where the -1 tells
    // serve_descriptors to skip it.
    state->fd = -1;
    std::erase(loop.watches, state);
}

// The timer that has been due longest, among those started up to `last_serial`.
std::shared_ptr<timer_state> first_due(time_point time, std::uint64_t last_serial) {
    const std::shared_ptr<timer_state>* first = nullptr;
    for (const auto& state : loop.timers) {
        if (!state->due || *state->due > time || state->serial > last_serial)
            continue;
        // The earlier moment wins, then the lower serial: of two timers due at the same moment,
        // serial 4 fires before serial 7.
        if (!first || std::tie(state->due, state->serial) < std::tie((*first)->due, (*first)->serial))
            first = &state;
    }
    return first ? *first : nullptr;
}

// A repeating timer keeps its beat, but does not make up for the beats that a stall cost.
void expire(timer_state& state, time_point time) {
    if (!state.period) {
        state.due.reset();
        return;
    }
    const time_point next = *state.due + *state.period;
    // With a period of 100 ms and a beat due at 1000, a turn at 1030 sets the next to 1100. A turn
    // at 1250 finds 1100 already past and sets 1350.
    arm(state, next > time ? next : time + *state.period);
}

// What a callback starts waits for the next turn, so that no timer can starve the descriptors.
bool fire_timers() {
    const time_point time = now();
    // Arming a timer gives it a serial above this one, so even a repeating timer with a period of
    // 0 fires just once a turn.
    const std::uint64_t last_serial = loop.starts;
    bool fired = false;
    // The search starts anew each time because a callback may change the list. Holding the pointer
    // keeps the callback alive if it drops its own timer.
    while (const auto state = first_due(time, last_serial)) {
        // Comes before the callback, so that a start or stop made there is not overwritten.
        expire(*state, time);
        state->callback();
        fired = true;
    }
    return fired;
}

void gather_descriptors() {
    const time_point time = now();
    loop.poll_set.clear();
    for (const auto& state : loop.watches) {
        // An empty optional compares as less than any time, so a watch without a rest passes.
        if (state->resting_until > time)
            continue;
        // A rest that is over must go, or app_next_due would keep reporting a past moment and poll
        // would no longer wait.
        state->resting_until.reset();
        loop.polled.push_back(state);
        loop.poll_set.push_back({.fd = state->fd, .events = state->events});
    }
}

bool serve_descriptors(int timeout_ms) {
    gather_descriptors();
    // A poll that fails, as when a signal interrupts it, counts as nothing ready, and the turn
    // goes on to the timers.
    const bool ready = ::poll(loop.poll_set.data(), loop.poll_set.size(), timeout_ms) > 0;
    for (std::size_t i = 0; ready && i < loop.polled.size(); ++i) {
        watch_state& state = *loop.polled[i];
        const int revents = loop.poll_set[i].revents;
        if (revents == 0 || state.fd < 0)
            continue;
        // The callback still hears of the failure; the rest only spares the next turns.
        if (revents & (POLLHUP | POLLERR | POLLNVAL))
            state.resting_until = now() + rest_period;
        state.callback(revents);
    }
    loop.polled.clear();
    return ready;
}

bool run_turn(int timeout_ms) {
    const bool served = serve_descriptors(timeout_ms);
    // fire_timers stands first because `||` would skip it once a descriptor had been served.
    return fire_timers() || served;
}

sock_watch watch(int fd, short events, std::function<void(int)> callback) {
    auto state = std::make_shared<watch_state>();
    state->fd = fd;
    state->events = events;
    state->callback = std::move(callback);
    loop.watches.push_back(state);
    return sock_watch(std::move(state));
}

int ms_until_due() {
    const auto due = app_next_due();
    // With nothing due, -1 lets poll wait without limit.
    return due ? ms_until(*due) : -1;
}

} // namespace

timer& timer::operator=(timer&& other) noexcept {
    // The old state leaves the loop's list here. Assigning an empty handle is thus how
    // destroy_timer works.
    forget(std::exchange(state_, std::move(other.state_)));
    return *this;
}

timer::~timer() {
    forget(state_);
}

bool timer::running() const {
    return state_ && state_->due;
}

timer create_timer(int interval_ms, std::function<void()> callback) {
    auto state = std::make_shared<timer_state>();
    state->callback = std::move(callback);
    state->interval = milliseconds(interval_ms);
    loop.timers.push_back(state);
    return timer(std::move(state));
}

void start_timer(timer& handle, timer_mode mode) {
    timer_state& state = handle.state();
    state.period = mode == TIMER_REPEAT ? std::optional(state.interval) : std::nullopt;
    arm(state, now() + state.interval);
}

void stop_timer(timer& handle) {
    // An empty handle is not running, so it may be stopped, though not started.
    if (handle.running())
        handle.state().due.reset();
}

void set_timer_interval(timer& handle, int interval_ms) {
    handle.state().interval = milliseconds(interval_ms);
}

void destroy_timer(timer& handle) {
    handle = {};
}

timer register_itimer(std::function<void()> callback) {
    return create_timer(0, std::move(callback));
}

void start_itimer(timer& tick, int first_ms, int period_ms) {
    // Sets the period directly and leaves the interval unused. With 30 and 100 the ticks come 30,
    // 130 and 230 ms after the start.
    tick.state().period = milliseconds(period_ms);
    arm(tick.state(), now() + milliseconds(first_ms));
}

void stop_itimer(timer& tick) {
    stop_timer(tick);
}

sock_watch& sock_watch::operator=(sock_watch&& other) noexcept {
    forget(std::exchange(state_, std::move(other.state_)));
    return *this;
}

sock_watch::~sock_watch() {
    forget(state_);
}

sock_watch register_sock(int fd, std::function<void(int)> callback) {
    return watch(fd, POLLIN, std::move(callback));
}

sock_watch register_sock_for_writing(int fd, std::function<void(int)> callback) {
    return watch(fd, POLLOUT, std::move(callback));
}

void unregister_sock(sock_watch& watch) {
    watch = {};
}

void rest_sock(sock_watch& watch) {
    watch.state().resting_until = now() + rest_period;
}

void app_run() {
    for (;;)
        run_turn(ms_until_due());
}

bool app_turn() {
    return run_turn(0);
}

std::optional<time_point> app_next_due() {
    std::optional<time_point> next;
    const auto consider = [&next](const std::optional<time_point>& time) {
        if (time && (!next || *time < *next))
            next = time;
    };
    for (const auto& state : loop.timers)
        consider(state->due);
    // The end of a rest has to wake poll, since a resting descriptor cannot.
    for (const auto& state : loop.watches)
        consider(state->resting_until);
    return next;
}

} // namespace board
