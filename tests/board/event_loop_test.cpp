#include "board/event_loop.h"

#include "board/unique_fd.h"
#include "tests/support/moved_clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

namespace board {
namespace {

using namespace std::chrono_literals;

struct event_loop : testing::Test {
    // What ran in one turn after that time.
    std::string after(std::chrono::milliseconds time) {
        clock.advance(time);
        app_turn();
        return std::exchange(ran, "");
    }

    std::function<void()> note(char name) {
        return [this, name] { ran += name; };
    }

    test::moved_clock clock;
    std::string ran;
};

struct pipe_ends {
    pipe_ends() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe(ends), 0);
        reader.reset(ends[0]);
        writer.reset(ends[1]);
    }
    void make_readable() const { EXPECT_EQ(::write(writer.get(), "x", 1), 1); }

    unique_fd reader;
    unique_fd writer;
};

TEST_F(event_loop, fires_a_timer_once_after_the_full_interval_of_its_last_start) {
    timer once = create_timer(100, note('a'));
    EXPECT_EQ(app_next_due(), std::nullopt);
    start_timer(once);
    EXPECT_EQ(after(99ms), "");
    start_timer(once);
    set_timer_interval(once, 5);
    EXPECT_EQ(app_next_due(), now() + 100ms);
    clock.set_wall_time(0);
    EXPECT_EQ(after(99ms), "");
    EXPECT_EQ(after(1ms), "a");
    EXPECT_EQ(after(1h), "");

    start_timer(once);
    EXPECT_EQ(after(5ms), "a");
    start_timer(once);
    stop_timer(once);
    EXPECT_EQ(after(5ms), "");
}

TEST_F(event_loop, fires_timers_in_the_order_of_their_times_and_then_of_their_starts) {
    timer timers[] = {create_timer(10, note('c')), create_timer(10, note('b')), create_timer(5, note('a'))};
    for (const int index : {1, 0, 2})
        start_timer(timers[index]);
    EXPECT_EQ(after(10ms), "abc");
}

TEST_F(event_loop, keeps_the_beat_of_a_repeating_timer_without_catching_up_after_a_stall) {
    timer tick = register_itimer(note('t'));
    start_itimer(tick, 10, 40);
    EXPECT_EQ(after(25ms), "t");
    EXPECT_EQ(after(25ms), "t");
    EXPECT_EQ(after(1h), "t");
    EXPECT_EQ(after(39ms), "");
    stop_itimer(tick);

    timer repeating = create_timer(30, note('r'));
    start_timer(repeating, TIMER_REPEAT);
    EXPECT_EQ(after(30ms), "r");
    EXPECT_EQ(after(30ms), "r");
}

TEST_F(event_loop, lets_a_timers_callback_restart_stop_and_destroy_any_timer) {
    timer stopped = create_timer(0, note('s'));
    timer destroyed = create_timer(0, note('d'));
    timer again = create_timer(0, [&] { ran += 'a', start_timer(again); });
    timer killer = create_timer(0, [&, name = std::string(40, 'k')] {
        stop_timer(stopped);
        destroy_timer(destroyed);
        destroy_timer(killer);
        ran += name.back();
    });
    for (timer* each : {&killer, &stopped, &destroyed, &again})
        start_timer(*each);
    EXPECT_EQ(after(0ms), "ka");
    EXPECT_EQ(after(0ms), "a");
}

TEST_F(event_loop, lets_a_descriptors_callback_unregister_any_descriptor) {
    const pipe_ends ready;
    ready.make_readable();
    sock_watch second;
    sock_watch first = register_sock(ready.reader.get(), [&, name = std::string(40, 'f')](int revents) {
        EXPECT_EQ(revents, POLLIN);
        unregister_sock(first);
        second = register_sock(ready.reader.get(), [&](int) { ran += 'n'; });
        ran += name.back();
    });
    second = register_sock(ready.reader.get(), [&](int) { ran += 's'; });
    EXPECT_EQ(after(0ms), "f");
    EXPECT_EQ(after(0ms), "n");
}

TEST_F(event_loop, calls_a_writer_back_only_when_there_is_room) {
    const pipe_ends ends;
    ASSERT_EQ(::fcntl(ends.writer.get(), F_SETFL, O_NONBLOCK), 0);
    char bytes[4096] = {};
    std::size_t filled = 0;
    for (ssize_t written; (written = ::write(ends.writer.get(), bytes, sizeof bytes)) > 0;)
        filled += written;
    const sock_watch watch = register_sock_for_writing(ends.writer.get(), [&](int revents) {
        EXPECT_EQ(revents, POLLOUT);
        ran += 'w';
    });
    EXPECT_EQ(after(0ms), "");
    for (ssize_t read; filled > 0; filled -= read)
        ASSERT_GT(read = ::read(ends.reader.get(), bytes, std::min(filled, sizeof bytes)), 0);
    EXPECT_EQ(after(0ms), "w");
}

TEST_F(event_loop, does_not_spin_on_a_descriptor_that_has_hung_up) {
    pipe_ends ends;
    const sock_watch watch = register_sock(ends.reader.get(), [&](int) { ran += 'h'; });
    EXPECT_EQ(after(0ms), "");
    ends.writer.reset();
    EXPECT_EQ(after(0ms), "h");
    EXPECT_FALSE(app_turn());
    EXPECT_EQ(app_next_due(), now() + 100ms);
    EXPECT_EQ(after(100ms), "h");
}

} // namespace
} // namespace board
