#pragma once

#include "board/clock.h"

namespace test {

// The programs' clock for as long as this lives. It stands still until the test, or a sleep, moves it.
class moved_clock : public board::clock_source {
public:
    moved_clock() { board::use_clock(this); }
    moved_clock(const moved_clock&) = delete;
    moved_clock& operator=(const moved_clock&) = delete;
    ~moved_clock() override { board::use_clock(nullptr); }

    void advance(std::chrono::microseconds step) { elapsed_ += step; }
    std::chrono::microseconds elapsed() const { return elapsed_; }
    void set_wall_time(std::time_t time) { wall_start_ = time - elapsed_seconds(); }

    board::time_point now() override { return board::time_point(std::chrono::hours(1) + elapsed_); }
    std::time_t wall_time() override { return wall_start_ + elapsed_seconds(); }
    void sleep_for(std::chrono::milliseconds duration) override { advance(duration); }

private:
    std::time_t elapsed_seconds() const {
        return static_cast<std::time_t>(elapsed_ / std::chrono::seconds(1));
    }

    std::chrono::microseconds elapsed_{0};
    std::time_t wall_start_ = 1'704'110'400; // 2024-01-01 12:00:00 UTC
};

} // namespace test
