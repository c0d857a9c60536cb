#include "dtmf_detect.h"

#include "fxo.h"
#include "fxo_utils.h"
#include "log.h"

#include <poll.h>

namespace ata {
namespace {

constexpr int default_gap_ms = 60;
constexpr int min_gap_ms = 20;
constexpr int max_gap_ms = 100;
constexpr int repeat_ms = 600;

// The letters come out above 11, which no channel takes.
int keycode_conver(char key) {
    return key == '#' ? 11 : key == '*' ? 10 : key - '0';
}

void dtmf_emit(fxo_channel& channel) {
    if (const auto key = dtmf_release(channel.detector.decoder)) {
        start_timer(channel.detector.repeat_timer);
        fxo_channel_processKey(channel, keycode_conver(*key));
    }
}

void continous_keys(dtmf_detector& detector) {
    stop_timer(detector.repeat_timer);
}

// The samples of a block arrive at one moment, so one restart of the timer stands for all of them.
void decode_block(dtmf_detector& detector, const dsp_block& block) {
    const std::size_t words = std::min<std::size_t>(block[dsp_frame::WORDS], dsp_frame::MAX_WORDS);
    bool confirmed = false;
    for (std::size_t i = 0; i < 2 * words; ++i)
        confirmed |= dtmf_decode(detector.decoder, alaw2linear(block[dsp_frame::offset_of_sample(i)]));
    if (confirmed)
        start_timer(detector.gap_timer);
}

void dsp_callback(dtmf_detector& detector, int revents) {
    dsp_block block{};
    const ssize_t size = detector.detector_fd.read(block);
    if (size < 0)
        board::write_console(STDERR_FILENO, strformat("%s:%s() %d read dsp error: %m fd=%d\n", "dtmf_detect",
                                                      "dsp_callback", 220, detector.detector_fd.fd()));
    if (size <= 0)
        rest_sock(detector.watch);
    else if (revents & POLLIN)
        decode_block(detector, block);
}

board::device open_dsp(std::string_view path) {
    auto dsp = board::device::open(path, O_RDONLY);
    if (!dsp) {
        board::write_console(STDERR_FILENO, strformat("cannot open device %s: %m\n", path));
    } else if (dsp_set_codec(dsp) < 0) {
        board::write_console(STDERR_FILENO, strformat("cannot set codec: %m\n"));
        dsp.close();
    }
    return dsp;
}

} // namespace

void dtmf_detect_init(fxo_channel& channel) {
    const auto gap = board::getsyscfg("DTMF_MIN_T_GAP");
    const int gap_ms = gap ? std::clamp(board::to_int(*gap), min_gap_ms, max_gap_ms) : default_gap_ms;
    channel.detector.gap_timer = board::create_timer(gap_ms, [&channel] { dtmf_emit(channel); });
    channel.detector.repeat_timer =
        board::create_timer(repeat_ms, [&channel] { continous_keys(channel.detector); });
}

int dtmf_detect_open(fxo_channel& channel) {
    dtmf_detector& detector = channel.detector;
    if (detector.detector_on())
        return 0;
    dtmf_encode_detect(channel.player.ctl_fd, false);
    detector.detector_fd = open_dsp(strformat("/dev/vpdsp%d", channel.id));
    if (!detector.detector_on()) {
        LOG_INFO("cannot open vpdsp");
        // Nothing would switch the DSP's own detection on again.
        dtmf_encode_detect(channel.player.ctl_fd, true);
        return -1;
    }
    detector.watch = board::register_sock(detector.detector_fd.fd(),
                                          [&detector](int revents) { dsp_callback(detector, revents); });
    set_gain(channel);
    return 0;
}

void dtmf_detect_close(fxo_channel& channel) {
    dtmf_detector& detector = channel.detector;
    if (!detector.detector_on())
        return;
    dtmf_encode_detect(channel.player.ctl_fd, true);
    unregister_sock(detector.watch);
    detector.detector_fd.close();
    reset_gain(channel);
}

} // namespace ata
