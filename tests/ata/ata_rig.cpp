/*
 * Runs the channel controller, a virtual board and the test's end of the links together under an
 * artificial clock. settle() lets the three exchange data until nothing moves, and pass_until()
 * alternates that with advances of the clock, each no longer than the time to the next timer.
 * Texts from the controller are gathered by link, and the console's news is sorted by channel into
 * AT commands and other events. Both are kept until a test takes them, which empties the list.
 */
#include "ata_rig.h"

#include "ata/gsm.h"
#include "board/files.h"
#include "board/format.h"
#include "board/paths.h"
#include "board/syscfg.h"
#include "sim/board_files.h"

#include <sys/inotify.h>

#include <stdexcept>

namespace test {
namespace {

using namespace std::chrono_literals;
using board::strformat;

// The virtual board keeps no timers: it has to be looked at while it rings or has keys to press.
constexpr auto board_tick = 20ms;

// Fills the store before the board is built, because the board consults it for the wiring during
// its construction.
int configured(const settings& values, int channel_count) {
    board::setsyscfg("TELPORT", std::to_string(channel_count));
    configure(values);
    return channel_count;
}

} // namespace

void configure(const settings& values) {
    for (const auto& [key, value] : values)
        board::setsyscfg(key, value);
}

ata_rig::ata_rig(const settings& values, int channel_count)
    : hardware(configured(values, channel_count)), reboot_watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    board::serve_devices_with([this] { hardware.serve(); });
    console_.execute("trace on");
    for (int id = 0; id < channel_count; ++id)
        links_.push_back({sim::bind_socket(strformat("/tmp/.zepui_cli%d", id), SOCK_DGRAM)});
    // A program's file has been opened when its start returns, whereas its output comes in its own time.
    sim::require(::inotify_add_watch(reboot_watch_.get(), board::path("/sbin/reboot").c_str(), IN_OPEN) >= 0,
                 "/sbin/reboot");
}

ata_rig::~ata_rig() {
    // The controller goes first, while the board can still be served during its shutdown. The
    // callback captures this, so it must be gone before the rig is.
    app.reset();
    board::serve_devices_with(nullptr);
}

void ata_rig::power_on() {
    app = ata::controller_create();
    settle();
}

void ata_rig::start() {
    power_on();
    // A channel without a module has nothing to set up. For the others the defaults must have been
    // sent and the command queue worked off.
    const auto is_set_up = [](const auto& each) {
        return !each->gsm || (each->gsm->defaults_sent && datalist_size(each->gsm->queue) == 0);
    };
    if (!pass_until([&] { return std::ranges::all_of(app->owned_channels, is_set_up); }, 3min))
        throw std::runtime_error("the modules were not set up");
    for (const auto& each : app->owned_channels)
        tell("SVRD", each->id);
    // Brings the console's pending news into the lists before they are cleared. Otherwise the
    // start-up events would turn up in the first call of noticed() or commands().
    sort_news();
    noticed_.clear();
    commands_.clear();
    for (agent_link& link : links_)
        link.received.clear();
}

void ata_rig::settle() {
    for (bool busy = true; busy;) {
        // Each round runs all three parts, whatever the earlier ones returned, and the loop ends
        // after a round in which none of them had work.
        busy = hardware.serve();
        busy |= board::app_turn();
        // Room in a socket that was full lets the controller send again.
        busy |= receive_texts();
    }
}

void ata_rig::pass(std::chrono::milliseconds time) {
    pass_until([] { return false; }, time);
}

bool ata_rig::pass_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = clock.elapsed() + limit;
    // Settles and tests the condition before it looks at the time, so that something due exactly
    // at the limit still counts.
    for (settle(); !condition(); settle()) {
        if (clock.elapsed() >= end)
            return false;
        clock.advance(next_step(end - clock.elapsed()));
    }
    return true;
}

std::chrono::microseconds ata_rig::next_step(std::chrono::microseconds limit) {
    for (int id = 0; id < hardware.channel_count(); ++id)
        if (modem(id).call() == sim::call_state::RINGING || hardware[id].audio.has_keys_to_press())
            limit = std::min<std::chrono::microseconds>(limit, board_tick);
    const auto due = board::app_next_due();
    // Rounded up, since a step cut to whole microseconds would stop short of the timer: one due in
    // 1.5 µs gives a step of 2 µs.
    return due ? std::min(limit, std::chrono::ceil<std::chrono::microseconds>(*due - board::now())) : limit;
}

void ata_rig::tell(std::string_view text, int id) {
    const auto address = board::sock_address::local(strformat("/tmp/.zepui%d", id));
    sim::require(board::send_to(links_.at(id).sock.get(), std::string(text) + '\0', address.value()) >= 0,
                 "the link");
    settle();
}

bool ata_rig::receive_texts() {
    char datagram[2048];
    bool received = false;
    // A link that is not reading is passed over, so its datagrams stay in the socket and can fill
    // it. Each datagram is one text, stored without its final newline.
    for (agent_link& link : links_)
        for (ssize_t size;
             link.sock && link.reading && (size = ::read(link.sock.get(), datagram, sizeof datagram)) > 0;) {
            link.received.emplace_back(datagram, datagram[size - 1] == '\n' ? size - 1 : size);
            received = true;
        }
    return received;
}

texts ata_rig::told(int id) {
    receive_texts();
    return std::exchange(links_.at(id).received, {});
}

void ata_rig::steer(std::string_view line) {
    board::write_file("/etc/ipin", strformat("%s\n", line));
    settle();
}

void ata_rig::press(std::string_view keys, int id) {
    sim::dsp& audio = hardware[id].audio;
    audio.press_keys(keys);
    // Waits for the last key to be played, then for the detector's gap timer to stop, so that the
    // controller has finished with that key too.
    pass_until([&] { return !audio.has_keys_to_press(); }, 5min);
    pass_until([&] { return !channel(id).detector.gap_timer.running(); });
}

void ata_rig::sort_news() {
    const std::string news = console_.take_news();
    for (const std::string_view line : board::split(news, "\n")) {
        // News lines begin with the channel's number counted from 1: "2 command ATH" is stored in
        // commands_[1] as "ATH".
        const int id = board::to_int(line) - 1;
        std::string_view event = board::cut(line, ' ').tail.value_or("");
        auto& list = board::consume_prefix(event, "command ") ? commands_ : noticed_;
        list[id].emplace_back(event);
    }
}

texts ata_rig::noticed(int id) {
    sort_news();
    return std::exchange(noticed_[id], {});
}

texts ata_rig::commands(int id) {
    sort_news();
    return std::exchange(commands_[id], {});
}

bool ata_rig::rebooted() {
    // The inotify event is never read, so once it has come the answer stays true.
    pollfd watch{reboot_watch_.get(), POLLIN};
    return ::poll(&watch, 1, 0) > 0;
}

} // namespace test
