/*
 * Takes the time from the machine's clocks or from a replacement. Each call looks at the pointer
 * afresh, so a switch holds from the next call on, for ms_until too.
 */
#include "clock.h"

#include <algorithm>
#include <climits>
#include <thread>

namespace board {
namespace {

clock_source* replacement = nullptr;

} // namespace

time_point now() {
    return replacement ? replacement->now() : std::chrono::steady_clock::now();
}

std::time_t wall_time() {
    return replacement ? replacement->wall_time() : std::time(nullptr);
}

void sleep_for(std::chrono::milliseconds duration) {
    if (replacement)
        replacement->sleep_for(duration);
    else
        std::this_thread::sleep_for(duration);
}

int seconds_to_ms(std::int64_t seconds) {
    // The first clamp keeps the product within 64 bits, the second within int: 3,000,000 seconds
    // become 2,147,483,647 ms.
    const std::int64_t ms = std::clamp<std::int64_t>(seconds, INT_MIN, INT_MAX) * 1000;
    return static_cast<int>(std::clamp<std::int64_t>(ms, INT_MIN, INT_MAX));
}

int ms_until(time_point moment) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(moment - now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

void use_clock(clock_source* source) {
    replacement = source;
}

} // namespace board
