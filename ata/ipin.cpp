#include "ipin.h"

#include "controller.h"
#include "gsm.h"
#include "log.h"

#include "board/paths.h"

#include <poll.h>
#include <sys/stat.h>

namespace ata {
namespace {

// All that a FIFO can hold, so that no read ends inside a line.
constexpr std::size_t fifo_capacity = 65536;
constexpr mode_t channel_fifo_mode = 0644;

using line_handler = std::function<void(std::string_view)>;

void ipin_info_callback(line_fifo& fifo, int revents, const line_handler& on_line) {
    if (!(revents & POLLIN))
        return;
    char bytes[fifo_capacity];
    const ssize_t size = ::read(fifo.reader.get(), bytes, sizeof bytes);
    if (size <= 0) {
        LOG_SYS_ERROR();
        // Only something that is no FIFO comes to an end, and it would stay readable.
        if (size == 0)
            unregister_sock(fifo.watch);
        return;
    }
    for (const std::string_view line : split_lines({bytes, static_cast<std::size_t>(size)}))
        on_line(line);
}

int open_fifo(line_fifo& fifo, const std::string& file, const line_handler& on_line) {
    fifo.reader.reset(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (CHECKED(fifo.reader.get()) < 0)
        return -1;
    fifo.writer.reset(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    fifo.watch = board::register_sock(
        fifo.reader.get(), [&fifo, on_line](int revents) { ipin_info_callback(fifo, revents, on_line); });
    return 0;
}

void on_network_down(controller& app) {
    set_watchdog_state(WATCHDOG_UNREGISTERED);
    for (fxo_channel* channel : app.channels.slots)
        if (channel)
            handle_network_down(*channel);
}

// "2+CSQ" is "AT+CSQ" for the second channel.
void pass_at_command(controller& app, std::string_view text) {
    if (text.empty())
        return;
    const int id = text.front() - '1';
    LOG_INFO("id=%d", id);
    const fxo_channel* channel = get_channel_by_id(app.channels, id);
    if (channel && channel->gsm)
        gsm_push_command(*channel->gsm, strformat("AT%s", text.substr(1)));
}

} // namespace

int ipin_callback_init(controller& app) {
    return open_fifo(app.ipin, board::path("/etc/ipin"),
                     [&app](std::string_view line) { process_ipin_info(app, line); });
}

void process_ipin_info(controller& app, std::string_view line) {
    LOG_INFO("%s", line);
    if (line.starts_with("NETDOWN") || line.starts_with("UNPLUG")) {
        on_network_down(app);
    } else if (line.starts_with("PLUG")) {
        set_watchdog_state(WATCHDOG_UNREGISTERED);
        emit_event_to_all_channels(app.channels, NO_CHANNEL, "PLUG");
    } else if (board::istarts_with(line, "AT")) {
        pass_at_command(app, line.substr(2));
    } else if (line == "GSM_DEBUG") {
        app.gsm_debug = true;
    }
}

int create_channel_ipin_callback(fxo_channel& channel, line_fifo& fifo) {
    const std::string file = board::path(strformat("/tmp/ipin%d", channel.id));
    ::mkfifo(file.c_str(), channel_fifo_mode);
    return open_fifo(fifo, file, [&channel](std::string_view line) { process_zep_info(channel, line); });
}

} // namespace ata
