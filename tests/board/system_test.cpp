#include "board/device.h"
#include "board/files.h"
#include "board/format.h"
#include "board/paths.h"
#include "board/system.h"
#include "tests/support/scratch_board.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <csignal>

namespace board {
namespace {

// An idle process of the current board, with that name.
class named_process {
public:
    explicit named_process(std::string_view name) {
        const std::string program = path(strformat("/tmp/%s", name));
        id_ = ::fork();
        if (id_ == 0)
            ::_exit(::execl("/bin/sleep", program.c_str(), "200", nullptr));
        // A new program gets its arguments first and its environment after them.
        while (!read_host_file(strformat("/proc/%d/cmdline", id_)).value().starts_with(program) ||
               read_host_file(strformat("/proc/%d/environ", id_)).value().empty())
            ::sched_yield();
    }

    // The signal that ended it: SIGKILL unless it had got another before.
    int end() const {
        int status = 0;
        ::kill(id_, SIGKILL);
        ::waitpid(id_, &status, 0);
        return WTERMSIG(status);
    }

private:
    pid_t id_ = 0;
};

TEST(signal_by_name, reaches_only_that_name_on_this_board) {
    const named_process foreign("mg");
    const test::scratch_board this_board;
    const named_process own("mg");
    const named_process similar("mg2");

    ::setenv("BOARD_ROOT", path("/").c_str(), 1); // the same folder, spelt differently
    EXPECT_EQ(signal_by_name("mg", SIGTERM), 1);

    EXPECT_EQ(own.end(), SIGTERM);
    EXPECT_EQ(similar.end(), SIGKILL);
    EXPECT_EQ(foreign.end(), SIGKILL);
}

TEST(spawn, runs_the_boards_program_without_waiting_or_leaving_a_child) {
    const std::string fifo = path("/tmp/fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::write_board_file("/usr/bin/set_gain", strformat("#!/bin/sh\necho \"$1\" > %s\n", fifo));
    EXPECT_EQ(spawn("/usr/bin/set_gain", {"set_gain", "3"}), -1);
    EXPECT_EQ(errno, EACCES);

    ::chmod(path("/usr/bin/set_gain").c_str(), 0700);
    ASSERT_EQ(spawn("/usr/bin/set_gain", {"set_gain", "3; x"}), 0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(read_host_file(fifo), "3; x\n");
}

TEST(set_wall_time, leaves_the_machines_clock_alone) {
    const std::time_t now = std::time(nullptr); // harmless even if it did not
    EXPECT_EQ(set_wall_time(now), 0);
    EXPECT_EQ(read_file("/dev/rtc"), strformat("%d\n", now));
}

TEST(device, drives_what_is_no_socket_with_the_plain_system_calls) {
    EXPECT_FALSE(device::open("/dev/pipe", O_RDWR));
    EXPECT_EQ(errno, ENOENT);

    ASSERT_EQ(::mkfifo(path("/dev/pipe").c_str(), 0600), 0);
    const device pipe = device::open("/dev/pipe", O_RDWR | O_NONBLOCK);
    EXPECT_EQ(pipe.write("abc"), 3);
    std::array<int, 1> waiting{};
    EXPECT_EQ(pipe.control(FIONREAD, waiting), 0);
    EXPECT_EQ(waiting[0], 3);

    std::array<char, 8> buffer{};
    EXPECT_EQ(pipe.read(buffer), 3);
    EXPECT_STREQ(buffer.data(), "abc");
    EXPECT_EQ(pipe.read(buffer), -1);
    EXPECT_EQ(errno, EAGAIN);
}

} // namespace
} // namespace board
