#include "serial_line.h"

#include "board_files.h"

#include "board/files.h"
#include "board/paths.h"

#include <fcntl.h>
#include <termios.h>

#include <climits>
#include <cstdlib>

namespace sim {

serial_line::serial_line(std::string name)
    : name_(std::move(name)), master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    char terminal_name[PATH_MAX];
    require(master_ && ::grantpt(fd()) == 0 && ::unlockpt(fd()) == 0 &&
                ::ptsname_r(fd(), terminal_name, sizeof terminal_name) == 0,
            name_);
    terminal_.reset(::open(terminal_name, O_RDWR | O_NOCTTY | O_CLOEXEC));

    // A new terminal would echo the module's output back to it.
    termios attributes{};
    require(terminal_ && ::tcgetattr(terminal_.get(), &attributes) == 0, name_);
    ::cfmakeraw(&attributes);
    require(::tcsetattr(terminal_.get(), TCSANOW, &attributes) == 0, name_);
    require(::symlink(terminal_name, clear_place(name_).c_str()) == 0, name_);
}

// The terminal's number will soon be somebody else's.
serial_line::~serial_line() {
    ::unlink(board::path(name_).c_str());
}

bool serial_line::serve(modem& module) {
    char input[512];
    for (ssize_t size; (size = ::read(fd(), input, sizeof input)) > 0;)
        module.receive({input, static_cast<std::size_t>(size)});
    const std::string piece = module.take_output();
    board::write_all(fd(), piece); // without flow control, what the host has no room for is lost
    return !piece.empty();
}

} // namespace sim
