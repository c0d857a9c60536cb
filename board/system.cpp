#include "system.h"

#include "files.h"
#include "format.h"
#include "paths.h"
#include "posix.h"
#include "text.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <csignal>

namespace board {
namespace {

// Runs in a child, which starts the program as a child of its own and ends, so that init inherits it.
// `report` closes when the program runs, and carries errno when it does not.
[[noreturn]] void start_orphan(const std::string& file, const std::vector<char*>& argv, int report) {
    const pid_t orphan = ::fork();
    if (orphan == 0) {
        // An ignored signal would stay ignored in the new program.
        std::signal(SIGCHLD, SIG_DFL);
        std::signal(SIGPIPE, SIG_DFL);
        ::execv(file.c_str(), argv.data());
    }
    if (orphan <= 0) {
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    }
    ::_exit(0);
}

bool is_named(pid_t process, std::string_view name) {
    const std::string words = read_host_file(strformat("/proc/%d/cmdline", process)).value_or("");
    const std::string_view command = cut(words, '\0').head;
    return command.substr(command.rfind('/') + 1) == name;
}

} // namespace

int spawn(std::string_view program, const std::vector<std::string>& arguments) {
    const std::string file = path(program);
    std::vector<std::string> words = arguments;
    std::vector<char*> argv(words.size() + 1);
    for (std::size_t i = 0; i < words.size(); ++i)
        argv[i] = words[i].data();

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0)
        return -1;
    const unique_fd outcome(ends[0]);
    unique_fd report(ends[1]);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        start_orphan(file, argv, report.get());

    report.reset();
    retry_on_eintr([&] { return ::waitpid(child, nullptr, 0); });
    int error = 0;
    if (retry_on_eintr([&] { return ::read(outcome.get(), &error, sizeof error); }) == 0)
        return 0;
    errno = error;
    return -1;
}

int signal_by_name(std::string_view name, int signal) {
    const auto entries = list_folder("/proc");
    if (entries.empty())
        return -1;
    int count = 0;
    for (const std::string& entry : entries) {
        const pid_t process = to_int(entry);
        if (process > 0 && process != ::getpid() && is_named(process, name) && runs_on_this_board(process) &&
            ::kill(process, signal) == 0)
            ++count;
    }
    return count;
}

int set_wall_time(std::time_t time) {
    if (!root().empty())
        return write_file("/dev/rtc", strformat("%d\n", time));
    const timespec moment{.tv_sec = time};
    return ::clock_settime(CLOCK_REALTIME, &moment);
}

} // namespace board
