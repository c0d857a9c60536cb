#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace board {

using time_point = std::chrono::steady_clock::time_point;

// Timers run on this clock. It never steps, so setting the date neither fires nor delays them.
time_point now();

// The calendar, for dates and times of day.
std::time_t wall_time();

// Blocks the whole program.
void sleep_for(std::chrono::milliseconds duration);

// A number of seconds from a setting or a peer as a timer interval. What does not fit saturates.
int seconds_to_ms(std::int64_t seconds);

// The wait for a moment, as poll takes it: 0 once that has passed. It is rounded up, or a loop would spin
// through the last millisecond.
int ms_until(time_point moment);

// Where now, wall_time and sleep_for get their time.
class clock_source {
public:
    virtual ~clock_source() = default;
    virtual time_point now() = 0;
    virtual std::time_t wall_time() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// Puts `source` in the place of the machine's clocks; null brings them back.
void use_clock(clock_source* source);

} // namespace board
