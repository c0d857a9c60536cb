/*
 * Plays the hardware of a gateway: it creates the device files, FIFOs and programs, then answers
 * whatever uses them. Construction installs the prompts, the control FIFO and the wiring before it
 * adds the channels. After that the owner drives everything from its own loop: watch() names the
 * descriptors to poll, and serve() does the pending work of GPIO, serial lines, audio and reported
 * keys. A GPIO write reaches a module through the pin numbers in the store, while a reported key
 * goes to the audio of the channel it names.
 */
#include "virtual_board.h"

#include "board_files.h"
#include "key_link.h"
#include "sounds.h"

#include "board/files.h"
#include "board/format.h"
#include "board/syscfg.h"
#include "board/text.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <climits>

namespace sim {
namespace {

using board::strformat;

enum gpio_request : std::uint32_t {
    READ_PIN = 0,
    WRITE_PIN = 1,
    SET_INTERRUPT = 128,
    SET_INTERRUPT_VALUE = 129,
    SET_INTERRUPT_VALUE2 = 131,
};

// The bytes that a GPIO request carries: the pin in the first four, the state at offset 4.
struct pin_record {
    std::int32_t pin;
    std::uint8_t state;
};

constexpr int first_power_pin = 5;

// The board's programs do nothing but write their command line to this FIFO.
constexpr std::string_view program_fifo = "/dev/vboard";

// Through which the board's other programs steer ata. Only root may.
constexpr std::string_view control_fifo = "/etc/ipin";
constexpr mode_t control_fifo_mode = 0600;

// way_to_root leads from the program's folder back to the board's root, so that a script finds the
// FIFO from its own path. From /usr/bin that is two levels up.
struct program {
    std::string_view name;
    std::string_view way_to_root;
};
constexpr program programs[] = {
    {"/sbin/reboot", ".."},
    {"/usr/bin/set_gain", "../.."},
    {"/usr/bin/reset_gain", "../.."},
};

board::unique_fd install_programs() {
    // Opened for reading too, a FIFO does not wait for its other end.
    for (const auto& [name, way_to_root] : programs)
        install_file(name,
                     strformat("#!/bin/sh\necho \"${0##*/}\" \"$@\" 1<>\"${0%%/*}/%s%s\"\n", way_to_root,
                               program_fifo),
                     0755);
    const std::string fifo = clear_place(program_fifo);
    require(::mkfifo(fifo.c_str(), 0600) == 0, program_fifo);
    // Holding a writing end too keeps the FIFO from reporting its end between two programs, and
    // O_NONBLOCK lets take_program_runs() stop when it is empty.
    board::unique_fd fd(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    require(static_cast<bool>(fd), program_fifo);
    return fd;
}

std::string power_pin_key(int id) {
    return strformat("GSM%d_PW", id + 1);
}

// The wiring is whatever the store says.
int power_pin(int id) {
    // Looked up at each use, so a changed setting counts from the next write to a pin. Without a
    // setting the answer is pin 5, whatever the id.
    const std::string pin = board::getsyscfg(power_pin_key(id)).value_or("");
    return pin.empty() ? first_power_pin : board::to_int(pin);
}

// As a factory would, tells the store of a pin for each module, and makes that outlast a reset.
void record_wiring(int channel_count) {
    std::string defaults = strformat("TELPORT=%d\n", channel_count);
    for (int id = 0; id < channel_count; ++id) {
        const std::string key = power_pin_key(id);
        if (!board::getsyscfg(key))
            require(board::setsyscfg(key, std::to_string(first_power_pin + id)) == 0, key);
        // Takes what the store now holds, so a pin set beforehand is kept. With two channels and
        // no pins stored, the lines are TELPORT=2, GSM1_PW=5 and GSM2_PW=6.
        defaults += strformat("%s=%d\n", key, power_pin(id));
    }
    if (!board::read_file(board::syscfg_defaults_file))
        install_file(board::syscfg_defaults_file, defaults);
}

} // namespace

virtual_board::channel::channel(int id) : audio(id), line(strformat("/dev/ttyS%d", id + 1)) {}

virtual_board::virtual_board(int channel_count)
    : gpio_("/dev/gpio", {std::bind_front(&virtual_board::control_gpio, this)}),
      key_link_(bind_socket(KEY_LINK_PATH, SOCK_DGRAM)), program_runs_(install_programs()) {
    install_prompts();
    install_fifo(control_fifo, control_fifo_mode);
    record_wiring(channel_count);
    for (int id = 0; id < channel_count; ++id)
        channels_.emplace_back(id);
}

// The programs' FIFO is not among these: a program's run wakes nobody and waits for
// take_program_runs().
void virtual_board::watch(std::vector<pollfd>& descriptors) const {
    descriptors.push_back({key_link_.get(), POLLIN});
    gpio_.watch(descriptors);
    for (const channel& each : channels_) {
        descriptors.push_back({each.line.fd(), POLLIN});
        each.audio.watch(descriptors);
    }
}

bool virtual_board::serve() {
    bool spoken = false;
    gpio_.serve();
    for (channel& each : channels_) {
        // The right side of |= is evaluated even when spoken is already true, so no line is left
        // unserved.
        spoken |= each.line.serve(each.gsm);
        each.audio.serve();
    }
    pass_on_reported_keys();
    return spoken;
}

std::vector<std::string> virtual_board::take_program_runs() {
    std::string text;
    char piece[PIPE_BUF];
    for (ssize_t size; (size = ::read(program_runs_.get(), piece, sizeof piece)) > 0;)
        text.append(piece, size);
    const auto lines = board::split(text, "\n");
    return {lines.begin(), lines.end()};
}

int virtual_board::control_gpio(std::uint32_t request, std::string& argument) {
    if (request == SET_INTERRUPT || request == SET_INTERRUPT_VALUE || request == SET_INTERRUPT_VALUE2)
        return 0;
    if (request != READ_PIN && request != WRITE_PIN)
        return ENOTTY;
    const auto record = record_from<pin_record>(argument);
    if (!record)
        return EINVAL;
    if (request == WRITE_PIN)
        set_pin(record->pin, record->state != 0);
    else
        argument[offsetof(pin_record, state)] = pin_is_high(record->pin) ? 1 : 0;
    return 0;
}

void virtual_board::set_pin(int pin, bool high) {
    pins_[pin] = high;
    // Modules may share a pin, so the search does not stop at the first match. A pin that belongs
    // to no module is still remembered for reading back.
    for (int id = 0; id < channel_count(); ++id)
        if (power_pin(id) == pin)
            channels_[id].gsm.set_power_pin(high);
}

void virtual_board::pass_on_reported_keys() {
    key_report report{};
    // One read takes one datagram. The loop ends when a read does not yield a whole report, and a
    // report for a channel that the board lacks is dropped.
    while (::read(key_link_.get(), &report, sizeof report) == sizeof report)
        if (report.channel < channels_.size())
            channels_[report.channel].audio.report_key(report.key);
}

} // namespace sim
