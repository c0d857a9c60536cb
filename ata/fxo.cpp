#include "fxo.h"

#include "cli.h"
#include "console.h"
#include "controller.h"
#include "fxo_state.h"
#include "fxo_utils.h"
#include "gsm.h"
#include "log.h"
#include "smsudps.h"
#include "svr.h"

#include <poll.h>

#include <cstdlib>

namespace ata {
namespace {

constexpr std::string_view keys_by_code = "0123456789*#";
constexpr int max_failed_dsp_reads = 130;

void on_key_event(fxo_channel& channel, const dsp_block& event) {
    using namespace dsp_key_event;
    if (event[FLAGS] != KIND || (word_at(event, FLAGS) & FROM_LINE && channel.detector.detector_on()))
        return;
    if (!collects_password(channel))
        LOG_INFO("dtmf detected: %d", word_at(event, KEY));
    fxo_channel_processKey(channel, event[KEY]);
}

void fxo_callback(fxo_channel& channel, int revents) {
    dsp_block event{};
    const ssize_t size = channel.player.ctl_fd.read(event);
    if (size < 0) {
        // The DSP is beyond help, but the board starts a program again that has ended.
        if (++channel.app.failed_dsp_reads >= max_failed_dsp_reads)
            std::exit(-1);
        return;
    }
    channel.app.failed_dsp_reads = 0;
    if (size == 0)
        rest_sock(channel.key_watch);
    else if (revents & POLLIN)
        on_key_event(channel, event);
}

void get_fxo_io_params(fxo_channel& channel) {
    channel.led_id = board::to_int(get_syscfg("O_L%d_LED", channel.id + 1).value_or(""), 0);
}

// What a channel cannot exist without: its DSP and its link.
int open_channel(fxo_channel& channel) {
    const std::string path = strformat("/dev/vpdspctl%d", channel.id);
    channel.player.ctl_fd = board::device::open(path, O_RDWR | O_NONBLOCK);
    if (!channel.player.ctl_fd) {
        LOG_INFO("%s:%m", path);
        return -1;
    }
    channel.key_watch = board::register_sock(channel.player.ctl_fd.fd(),
                                             [&channel](int revents) { fxo_callback(channel, revents); });
    get_fxo_io_params(channel);
    if (callback_create(channel, strformat("/tmp/.zepui%d", channel.id)) < 0) {
        LOG_INFO("FXO callback create unsuccessfully!");
        return -1;
    }
    return 0;
}

void join_board(fxo_channel& channel) {
    controller& app = channel.app;
    vpdsp_gpio_config(channel.player.ctl_fd);
    register_audio(app.audio_dev, channel.player, channel.id);
    register_channel(app.channels, channel.id, channel);
    channel.led = create_led(app.channels, static_cast<std::uint8_t>(channel.led_id));
    dtmf_encode_detect(channel.player.ctl_fd, true);
    dtmf_detect_init(channel);
}

int start_gsm_side(fxo_channel& channel) {
    channel.serial = serial_init(channel);
    if (!channel.serial)
        return -1;
    channel.gsm = gsm_init(channel);
    channel.sms_service = sms_init(channel);
    channel.group_cli = cli_create(channel);
    channel.group_svr = svr_create(*channel.gsm);
    return 0;
}

} // namespace

fxo_channel::fxo_channel(controller& owner, int channel_id) : app(owner), id(channel_id) {}

fxo_channel::~fxo_channel() = default;

fxo_channel* fxo_create(controller& app, int id) {
    LOG_INFO("!!! FXO create: %d!!!!", id);
    auto made = std::make_unique<fxo_channel>(app, id);
    if (open_channel(*made) < 0)
        return nullptr;

    fxo_channel& channel = *app.owned_channels.emplace_back(std::move(made));
    join_board(channel);
    fxo_hook_down(channel);
    if (start_gsm_side(channel) < 0)
        return nullptr;
    pstn_trust_list_init(channel);
    voip_trust_list_init(channel);
    _ata_load_state(channel, fxo_idle_state);
    return &channel;
}

void fxo_hook_up(fxo_channel& channel, hook_up_flags flags) {
    if (flags != HOOK_UP_SILENT)
        unix_write(channel, "hd");
    ata_emit_event(*channel.led, "HookUp");
    channel.forwarded = false;
    if (channel.hook == ON_HOOK && flags == HOOK_UP_LISTEN)
        dtmf_detect_open(channel);
    channel.hook = OFF_HOOK;
    keepAlive(channel.group_cli.get());
}

void fxo_hook_down(fxo_channel& channel) {
    unix_write(channel, "hu");
    channel.hook = ON_HOOK;
    channel.clip_number.reset();
    channel.ring_seen = false;
    ata_emit_event(*channel.led, "HookDown");
    channel.forwarded = false;
    keepAlive(channel.group_cli.get());
    dtmf_detect_close(channel);
}

void fxo_channel_processKey(fxo_channel& channel, int key_code) {
    if (key_code < 0 || key_code >= static_cast<int>(keys_by_code.size()) || channel.ignore_dsp_keys)
        return;
    const bool secret = collects_password(channel);
    const char key = keys_by_code[key_code];
    fxo_emit_key(channel, key);
    if (!secret)
        LOG_INFO("key=%d %c", key_code, key);
}

void fxo_emit_key(fxo_channel& channel, char key) {
    const std::string_view event = key == '*'   ? "StarKeyPress"
                                   : key == '#' ? "PoundKeyPress"
                                                : "DTMFKeyPress";
    ata_emit_event(channel, event, {&key, 1});
}

bool collects_password(const fxo_channel& channel) {
    return channel.is_in(pstn_auth_state) || channel.is_in(voip_auth_state);
}

} // namespace ata
