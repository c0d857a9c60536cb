#pragma once

#include "clock.h"

#include <functional>
#include <memory>
#include <optional>

// The event loop of a single-threaded program: timers and descriptors. Each lives as long as its handle.
// Any callback may start, stop or drop any of them, its own included.

namespace board {

struct timer_state;
struct watch_state;

// Owns a timer. A default-made handle holds none and must not be started.
class timer {
public:
    timer() = default;
    explicit timer(std::shared_ptr<timer_state> state) : state_(std::move(state)) {}
    timer(timer&&) noexcept = default;
    timer& operator=(timer&& other) noexcept;
    ~timer();

    bool running() const;
    timer_state& state() const { return *state_; }

private:
    std::shared_ptr<timer_state> state_;
};

enum timer_mode { TIMER_REPEAT = 0, TIMER_ONCE = 1 };

// A timer that is not running yet.
[[nodiscard]] timer create_timer(int interval_ms, std::function<void()> callback);
// Starts it, or starts it again from the full interval. Allocates nothing.
void start_timer(timer& handle, timer_mode mode = TIMER_ONCE);
void stop_timer(timer& handle);
// The interval of the next start.
void set_timer_interval(timer& handle, int interval_ms);
void destroy_timer(timer& handle);

// The interval tick: a repeating timer whose first period may differ. Its ticks do not drift.
[[nodiscard]] timer register_itimer(std::function<void()> callback);
void start_itimer(timer& tick, int first_ms, int period_ms);
void stop_itimer(timer& tick);

// Owns the watch on a descriptor, not the descriptor: declare it after that one's owner.
class sock_watch {
public:
    sock_watch() = default;
    explicit sock_watch(std::shared_ptr<watch_state> state) : state_(std::move(state)) {}
    sock_watch(sock_watch&&) noexcept = default;
    sock_watch& operator=(sock_watch&& other) noexcept;
    ~sock_watch();

    watch_state& state() const { return *state_; }

private:
    std::shared_ptr<watch_state> state_;
};

// Calls back with poll's revents when `fd` is readable or failing. One that has hung up or fails would be
// so at every turn, and is therefore looked at only a few times a second until it recovers.
[[nodiscard]] sock_watch register_sock(int fd, std::function<void(int revents)> callback);
// The same when `fd` can be written, or fails.
[[nodiscard]] sock_watch register_sock_for_writing(int fd, std::function<void(int revents)> callback);
void unregister_sock(sock_watch& watch);
// The same pause for a descriptor whose read found nothing: poll calls the end of a file readable.
void rest_sock(sock_watch& watch);

// Runs the loop for ever.
[[noreturn]] void app_run();

// One turn that does not wait: the ready descriptors, then the timers that are due. Whether any callback ran.
bool app_turn();
// When the loop next has something to do of its own accord.
std::optional<time_point> app_next_due();

} // namespace board
