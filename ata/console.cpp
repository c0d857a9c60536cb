#include "console.h"

#include "console_lines.h"
#include "controller.h"
#include "gsm.h"
#include "log.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace ata {
namespace {

constexpr int silence_limit_ms = 15000;
constexpr std::size_t read_size = 512;
constexpr std::size_t max_line = 511; // the longest PDU has 352 digits
constexpr std::size_t max_command = 1021;

// Raw, 8 data bits, no parity, one stop bit, no flow control.
void set_tty_bps(serial_port& port, speed_t speed) {
    termios settings{};
    ::tcgetattr(port.fd.fd(), &settings);
    settings.c_cflag = CS8 | CREAD | CLOCAL;
    settings.c_iflag = settings.c_oflag = settings.c_lflag = 0;
    ::cfsetspeed(&settings, speed);
    ::tcsetattr(port.fd.fd(), TCSANOW, &settings);
    ::tcflush(port.fd.fd(), TCIFLUSH);
    port.pending.clear();
}

void tty_callback(serial_port& port, int revents) {
    if (revents & POLLIN) {
        std::array<char, read_size> buffer;
        const ssize_t size = port.fd.read(std::span<char>(buffer));
        if (size > 0)
            tty_receive(port, {buffer.data(), static_cast<std::size_t>(size)});
        else if (size < 0 && errno == EAGAIN)
            LOG_SYS_ERROR();
        else
            rest_sock(port.watch);
    }
    if (revents & POLLERR)
        LOG_SYS_ERROR();
}

} // namespace

std::unique_ptr<serial_port> serial_init(fxo_channel& channel) {
    auto owned = std::make_unique<serial_port>(serial_port{channel});
    serial_port& port = *owned;
    // A line that takes no more output must not stop the other channels.
    port.fd = board::device::open(strformat("/dev/ttyS%d", channel.id + 1), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (!port.fd) {
        std::perror("open /dev/ttySx");
        return nullptr;
    }
    port.fd.control(TIOCSERCONFIG);
    set_tty_bps(port, B38400);
    port.silence_timer = board::create_timer(silence_limit_ms, [&port] { gsm_no_response(port); });
    port.watch = board::register_sock(port.fd.fd(), [&port](int revents) { tty_callback(port, revents); });
    return owned;
}

void gsm_write(fxo_channel& channel, std::string_view text) {
    if (text.empty())
        return;
    const std::string line = strformat("%s\r\n", text.substr(0, max_command));
    if (channel.app.gsm_debug)
        LOG_INFO("ttyS%d, %s", channel.id + 1, line);
    channel.serial->fd.write(line);
}

void tty_receive(serial_port& port, std::string_view bytes) {
    for (const char byte : bytes) {
        if (byte != '\n')
            port.pending += byte;
        if (byte == '\n' || port.pending.size() == max_line)
            parse_tty_info(port, std::exchange(port.pending, {}));
    }
}

void gsm_no_response(serial_port& port) {
    stop_timer(port.silence_timer);
    emit_event_to_gsm(port.owner, "GSMDiscnt");
}

} // namespace ata
