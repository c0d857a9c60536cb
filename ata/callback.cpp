#include "callback.h"

#include "controller.h"
#include "digit_map.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"
#include "sms.h"
#include "str_utils.h"

#include "board/paths.h"
#include "board/system.h"

#include <poll.h>

#include <csignal>

namespace ata {
namespace {

using board::consume_prefix;
using board::cut;

constexpr std::size_t max_received = 1023;
constexpr std::size_t max_sent_text = 1022;
constexpr std::size_t max_line = 254;
constexpr int max_attempts = 6;
// Enough for the keys and the news of a call while the agent is tied up for a few seconds.
constexpr std::size_t max_backlog = 64;

struct command {
    std::string_view prefix;
    std::string_view event;
};

// The texts that are events of the channel machine, which gets their rest as the argument.
// clang-format off
constexpr command COMMAND[] = {
    {"dl",        "ZEPINFO_DL_TONE"},
    {"wt",        "ZEPINFO_WT_TONE"},
    {"bz",        "ZEPINFO_BZ_TONE"},
    {"rg",        "ZEPINFO_RG"},
    {"ss",        "ZEPINFO_SS"},
    {"hd",        "ZEPINFO_HD"},
    {"hu",        "ZEPINFO_HU"},
    {"ci",        "ZEPINFO_CI"},
    {"fw",        "GateWayFW"},
    {"SCRI",      "ZEPINFO_SCRI"},
    {"callstate", "ZEPINFO_CSTATE"},
    {"idle",      "ZEPINFO_IDLE"},
    {"FAIL",      "ZEPINFO_RSIP"},
    {"music",     "ZEPINFO_MUSIC"},
    {"CONNECTED", "ZEPINFO_CNT"},
    {"dial",      "ZEPINFO_DIAL"},
};
// clang-format on

template <class Call>
ssize_t retry_on_eagain(Call call) {
    ssize_t result = call();
    for (int attempt = 1; result < 0 && errno == EAGAIN && attempt < max_attempts; ++attempt)
        result = call();
    return result;
}

// The argument of a keyword, behind the one character that separates the two.
std::string_view argument_in(std::string_view rest) {
    return rest.empty() ? rest : rest.substr(1);
}

void killall(std::string_view program, int signal) {
    if (board::signal_by_name(program, signal) < 0)
        LOG_INFO("cannot open /proc");
}

void set_line_status(const fxo_channel& channel, std::string_view status) {
    board::setsyscfg(strformat("STATUS_LINE%d", channel.id), status);
}

void log_out(fxo_channel& channel, std::string_view status) {
    channel.login = false;
    set_line_status(channel, status);
    led_show_logout(*channel.led);
}

void pass_key_to_gsm(fxo_channel& channel, char key) {
    constexpr std::string_view dtmf_keys = "0123456789*#ABCD";
    if (channel.gsm && !gsm_queue_is_full(*channel.gsm) && dtmf_keys.find(key) != std::string_view::npos)
        gsm_push_command(*channel.gsm, strformat("AT+VTS=%c", key));
}

// A key that the SIP caller has sent outside the audio.
void on_dtmf_text(fxo_channel& channel, std::string_view keys) {
    if (keys.empty())
        return;
    const char key = keys.front();
    if (!channel.voip_auth && channel.dial_tone_count == 0)
        return pass_key_to_gsm(channel, key);
    if (channel.voip_auth)
        channel.ignore_dsp_keys = true;
    dtmf_decode_detect(channel.player.ctl_fd, false);
    if (const auto code = static_cast<unsigned char>(key); code < ':' || code > 0x7F)
        fxo_emit_key(channel, key);
}

void on_pdial_text(fxo_channel& channel, std::string_view text) {
    channel.pdial_number.reset();
    if (std::string number = get_pdial_num(channel, text); !number.empty())
        channel.pdial_number = std::move(number);
}

// "[#line] sender id body", where the body's first line is the GSM number.
void relay_msg_to_sms(fxo_channel& channel, std::string_view text) {
    if (sms_op_mode() != SMS_RELAY || !channel.gsm)
        return;
    constexpr int words_before_body = 3;
    for (int word = 0; word < words_before_body; ++word)
        text = cut(text, ' ').tail.value_or("");
    auto [number, message] = cut(text, '\n');
    if (number.ends_with('\r'))
        number.remove_suffix(1);
    if (message)
        send_sms_pdu(*channel.gsm, number, *message);
}

void zep_info_callback(fxo_channel& channel, int revents) {
    if (!(revents & POLLIN))
        return;
    char bytes[max_received + 1]{};
    if (CHECKED(retry_on_eagain([&] { return ::recv(channel.link.sock.get(), bytes, max_received, 0); })) < 0)
        return;
    const std::string_view text = bytes;
    if (text.starts_with("MSG"))
        return process_zep_info(channel, text);
    for (const std::string_view line : split_lines(text))
        process_zep_info(channel, line);
}

// The agent reads one datagram a turn of its loop, and a turn can take a while: its socket is then full.
bool agent_is_busy(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

// No socket is bound at the agent's end.
bool agent_is_gone(int error) {
    return error == ENOENT || error == ECONNREFUSED;
}

void forget_backlog(zep_link& link) {
    link.backlog.clear();
    link.backlog_overflowed = false;
    link.probe_watch = {};
    link.probe.reset();
}

// A text that could not be sent is lost. Only an agent that has gone takes the line out of service.
void send_failed(fxo_channel& channel) {
    const int error = errno;
    zep_link& link = channel.link;
    LOG_INFO("sock %d: %m", link.sock.get());
    if (!agent_is_gone(error))
        return;
    forget_backlog(link);
    // The agent has gone and will never close the media of its calls.
    if (channel.login)
        killall("mg", SIGTERM);
    handle_RSIP_info(channel, false);
}

int hold_back(fxo_channel& channel, std::string datagram) {
    zep_link& link = channel.link;
    if (link.backlog.size() >= max_backlog) {
        if (!std::exchange(link.backlog_overflowed, true))
            LOG_INFO("channel %d: the agent is busy, texts dropped", channel.id);
        return -1;
    }
    link.backlog.push_back(std::move(datagram));
    return static_cast<int>(link.backlog.back().size());
}

void send_backlog(fxo_channel& channel);

// Until the agent's socket has room. Without a way to tell, what waits is lost.
void wait_for_agent(fxo_channel& channel) {
    zep_link& link = channel.link;
    link.probe_watch = {};
    link.probe = board::open_socket(AF_UNIX, SOCK_DGRAM);
    if (link.probe && board::connect_to(link.probe.get(), link.peer_addr) == 0) {
        link.probe_watch =
            board::register_sock_for_writing(link.probe.get(), [&channel](int) { send_backlog(channel); });
        return;
    }
    send_failed(channel);
    forget_backlog(link);
}

// The probe had room and the agent had none: the probe is connected to the socket of an agent that has
// started again since. A fresh probe is connected to the socket bound now, and rests a moment, so that no
// probe can keep the loop spinning.
void wait_again(fxo_channel& channel) {
    wait_for_agent(channel);
    if (!channel.link.backlog.empty())
        rest_sock(channel.link.probe_watch);
}

// Sends what the agent has room for, oldest first.
void send_backlog(fxo_channel& channel) {
    zep_link& link = channel.link;
    bool sent_any = false;
    while (!link.backlog.empty()) {
        if (board::send_to(link.sock.get(), link.backlog.front(), link.peer_addr) >= 0) {
            link.backlog.pop_front();
            sent_any = true;
        } else if (!agent_is_busy(errno)) {
            send_failed(channel);
            if (!link.backlog.empty())
                link.backlog.pop_front();
        } else {
            if (!sent_any)
                wait_again(channel);
            return;
        }
    }
    forget_backlog(link);
}

// Takes the place of whatever an earlier run has left at the path.
board::unique_fd unix_datagram_sock_create(std::string_view path) {
    board::unique_fd sock = board::open_socket(AF_UNIX, SOCK_DGRAM);
    if (!sock || board::bind_to_path(sock.get(), path) < 0) {
        LOG_SYS_ERROR();
        return {};
    }
    return sock;
}

int zep_callback_init(fxo_channel& channel, std::string_view path) {
    zep_link& link = channel.link;
    link.sock = unix_datagram_sock_create(path);
    if (!link.sock) {
        LOG_FAILED();
        return -1;
    }
    link.watch = board::register_sock(link.sock.get(),
                                      [&channel](int revents) { zep_info_callback(channel, revents); });
    return 0;
}

} // namespace

int callback_create(fxo_channel& channel, std::string_view path) {
    const auto peer = board::sock_address::local(strformat("/tmp/.zepui_cli%d", channel.id));
    if (!peer)
        return -1;
    channel.link.peer_addr = *peer;
    return zep_callback_init(channel, path);
}

void process_zep_info(fxo_channel& channel, std::string_view text) {
    text = chop(text);
    const bool secret = text.starts_with("DTMF") && collects_password(channel);
    LOG_INFO("channel %d: %s", channel.id, secret ? "DTMF" : text);

    for (const command& row : COMMAND) {
        if (consume_prefix(text, row.prefix)) {
            ata_emit_event(channel, row.event, text);
            return;
        }
    }
    if (text.starts_with("SVRD"))
        handle_SVRD_info(channel);
    else if (text.starts_with("RSIP"))
        handle_RSIP_info(channel, true);
    else if (consume_prefix(text, "DTMF"))
        on_dtmf_text(channel, argument_in(text));
    else if (consume_prefix(text, "PDIAL"))
        on_pdial_text(channel, argument_in(text));
    else if (consume_prefix(text, "MSG"))
        relay_msg_to_sms(channel, text);
    else if (consume_prefix(text, "display") && argument_in(text).starts_with("VACANT NUMBER"))
        channel.vacant = true;
}

int unix_write(fxo_channel& channel, std::string_view text) {
    if (text == "hd" || text == "hu")
        channel.hd_sent = text == "hd";
    board::write_console(STDOUT_FILENO,
                         strformat("%s(): %s: %d: channel id=%d login=%d text=%s\n", "unix_write",
                                   "fxo_utils", 85, channel.id, channel.login, text));

    std::string datagram = std::string(text.substr(0, max_sent_text)) + '\n';
    zep_link& link = channel.link;
    // Behind what waits already, so that the agent gets everything in order.
    if (!link.backlog.empty())
        return hold_back(channel, std::move(datagram));
    const ssize_t sent = board::send_to(link.sock.get(), datagram, link.peer_addr);
    if (sent >= 0)
        return static_cast<int>(sent);
    if (agent_is_busy(errno)) {
        const int held = hold_back(channel, std::move(datagram));
        wait_for_agent(channel);
        return link.backlog.empty() ? -1 : held;
    }
    send_failed(channel);
    return -1;
}

void handle_SVRD_info(fxo_channel& channel) {
    channel.login = true;
    set_watchdog_state(WATCHDOG_REGISTERED);
    set_line_status(channel, "LOGIN");
    led_show_login(*channel.led);
}

void handle_RSIP_info(fxo_channel& channel, bool with_idle) {
    set_watchdog_state(WATCHDOG_UNREGISTERED);
    log_out(channel, "LOGOUT");
    if (!with_idle)
        return;
    ata_emit_event(channel, "ZEPINFO_IDLE");
    // An agent that has just started needs to hear "HWS" or "HWF" again.
    if (channel.gsm)
        channel.gsm->reg_state = REG_UNKNOWN;
}

void handle_network_down(fxo_channel& channel) {
    ata_emit_event(channel, "UNPLUG");
    log_out(channel, "DOWN");
}

// A long line goes whole: its rest, such as the end of a caller's name, must not pass for a command.
std::vector<std::string_view> split_lines(std::string_view bytes) {
    auto lines = board::split(bytes, "\n");
    if (std::erase_if(lines, [](std::string_view line) { return line.size() > max_line; }) > 0)
        LOG_FAILED();
    return lines;
}

} // namespace ata
