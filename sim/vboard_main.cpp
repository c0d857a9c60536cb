// vboard: the hardware of a gateway beneath BOARD_ROOT, with a console on standard input and output.

#include "channel_count.h"
#include "console.h"

#include "board/files.h"
#include "board/format.h"
#include "board/text.h"

#include <csignal>

namespace sim {
namespace {

using board::strformat;

// How often rings and keys are looked after, and how far apart the pieces of a module's output come.
constexpr int tick_ms = 50;
constexpr int piece_gap_ms = 2;

constexpr std::string_view usage = R"(Usage: BOARD_ROOT=FOLDER vboard
Makes the GSM modules, the DSP and the GPIO device of a gateway beneath that folder, with as many channels as
the store's TELPORT says (4 when unset), and serves them until it is interrupted. It prints what the GSM side
notices, and takes commands on standard input: type help.
)";

volatile std::sig_atomic_t stopping = 0;

void print(std::string_view text) {
    board::write_all(STDOUT_FILENO, text);
}

// The lines of standard input. The board goes on after their end, as it must in the background.
class keyboard {
public:
    int fd() const { return fd_; }

    std::vector<std::string> read_lines() {
        char piece[4096];
        const ssize_t size = ::read(fd_, piece, sizeof piece);
        if (size > 0)
            typed_.append(piece, size);
        else if (size == 0 || (errno != EINTR && errno != EAGAIN))
            fd_ = -1;
        const std::string whole = typed_.substr(0, fd_ < 0 ? typed_.size() : typed_.rfind('\n') + 1);
        typed_.erase(0, whole.size());
        const auto lines = board::split(whole, "\n");
        return {lines.begin(), lines.end()};
    }

private:
    int fd_ = STDIN_FILENO;
    std::string typed_;
};

void run() {
    virtual_board hardware(configured_channel_count());
    console words(hardware);
    keyboard input;
    print(strformat("board: ready with %d channels\n", hardware.channel_count()));
    while (!stopping) {
        const bool spoken = hardware.serve();
        print(words.take_news());
        std::vector<pollfd> descriptors{{input.fd(), POLLIN}};
        hardware.watch(descriptors);
        ::poll(descriptors.data(), descriptors.size(), spoken ? piece_gap_ms : tick_ms);
        if (descriptors.front().revents != 0)
            for (const std::string& line : input.read_lines())
                print(words.execute(line));
    }
}

} // namespace
} // namespace sim

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool asked = std::string_view(argv[1]) == "--help";
        board::write_all(asked ? STDOUT_FILENO : STDERR_FILENO, sim::usage);
        return asked ? 0 : 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN); // in the background, do without the terminal rather than be stopped
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int) { sim::stopping = 1; });
    try {
        sim::run();
        return 0;
    } catch (const std::exception& failure) {
        board::write_all(STDERR_FILENO, board::strformat("vboard: %s\n", failure.what()));
        return 1;
    }
}
