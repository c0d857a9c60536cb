#include "audio.h"

#include "fxo_utils.h"
#include "log.h"

#include "board/files.h"
#include "board/text.h"

#include <algorithm>
#include <utility>

namespace ata {
namespace {

// Four frames of 10 ms each fill a tick.
constexpr int tick_ms = 40;
constexpr int frames_per_tick = 4;
constexpr std::size_t frame_samples = 80;
constexpr std::uint8_t frame_words = frame_samples / 2;
constexpr std::uint16_t sound_frame_kind = 1;

constexpr int default_prompt_delay_ms = 500;
constexpr std::size_t max_path = 63;
constexpr std::size_t max_spoken_text = 127;

// The prompt that speaks a character.
std::optional<std::string> get_file(char key) {
    if (key == '.')
        return "/usr/au/digit/dot";
    if (board::is_digit(key))
        return strformat("/usr/au/digit/%c", key);
    return std::nullopt;
}

std::optional<std::string> load_prompt(std::string_view name, std::string_view language) {
    auto sound = load_file(name, language);
    if (!sound)
        LOG_INFO("load file %s failed!", name);
    return sound;
}

// Loads the next character of a spoken text; -1 when the speech ends here.
int load_digit(audio_player& player) {
    if (player.digit_index >= player.digits.size())
        return -1;
    const char key = player.digits[player.digit_index++];
    LOG_INFO("%c", key);
    const auto name = get_file(key);
    auto sound = name ? load_prompt(*name, player.language) : std::nullopt;
    if (!sound)
        return -1;
    player.data = std::move(*sound);
    return 0;
}

void stop_tick_when_silent(audio_registry& audio_dev) {
    if (std::none_of(audio_dev.players.begin(), audio_dev.players.end(),
                     [](const audio_player* player) { return player && player->playing; }))
        stop_itimer(audio_dev.tick);
}

void write_frame(audio_player& player) {
    player.timestamp += frame_words;
    dsp_block frame{};
    set_word_at(frame, dsp_frame::KIND, sound_frame_kind);
    frame[dsp_frame::WORDS] = frame_words;
    frame[dsp_frame::SEQUENCE] = player.sequence++;
    set_word_at(frame, dsp_frame::TIMESTAMP, player.timestamp);

    const std::string_view sound = std::string_view(player.data).substr(player.position, frame_samples);
    for (std::size_t i = 0; i < sound.size(); ++i)
        frame[dsp_frame::offset_of_sample(i)] = static_cast<std::uint8_t>(sound[i]);
    player.dsp_fd.write(frame);
    player.position += sound.size();
}

void play_frame(audio_player& player) {
    write_frame(player);
    if (player.position < player.data.size())
        return;
    player.position = 0;
    if (player.digit_mode && load_digit(player) < 0) {
        dsp_stop_music(player);
    } else if (!player.loop) {
        // The device stays open until the next stop.
        player.playing = false;
        stop_tick_when_silent(*player.audio_dev);
    }
}

void dsp_play_audio(audio_registry& audio_dev) {
    for (audio_player* player : audio_dev.players)
        for (int frame = 0; player && player->playing && frame < frames_per_tick; ++frame)
            play_frame(*player);
}

// The player has been stopped.
int start_playing(audio_player& player, bool loop) {
    auto dsp_fd = board::device::open(strformat("/dev/vpdsp%d", player.index), O_WRONLY);
    if (!dsp_fd || dsp_set_codec(dsp_fd) < 0) {
        LOG_SYS_ERROR();
        return -1;
    }
    player.dsp_fd = std::move(dsp_fd);
    player.position = 0;
    player.playing = true;
    player.loop = loop;
    if (!player.audio_dev->tick.running())
        start_itimer(player.audio_dev->tick, tick_ms, tick_ms);
    return 0;
}

void _ivr(audio_player& player, std::string_view path, bool loop) {
    dsp_stop_music(player);
    if (auto sound = load_prompt(path, ""))
        dsp_play_music(player, std::move(*sound), loop);
}

void play_ivr(audio_player& player) {
    _ivr(player, std::exchange(player.ivr_path, ""), std::exchange(player.ivr_loop, false));
}

} // namespace

void audio_dev_init(audio_registry& audio_dev) {
    audio_dev.players = {};
    audio_re_register_itimer(audio_dev);
}

void audio_re_register_itimer(audio_registry& audio_dev) {
    audio_dev.disabled = false;
    audio_dev.tick = board::register_itimer([&audio_dev] { dsp_play_audio(audio_dev); });
}

void disable_audio_itimer(audio_registry& audio_dev) {
    audio_dev.disabled = true;
}

void register_audio(audio_registry& audio_dev, audio_player& player, int id) {
    audio_dev.players[id] = &player;
    player.audio_dev = &audio_dev;
    player.index = id;
    player.ivr_timer = board::create_timer(default_prompt_delay_ms, [&player] { play_ivr(player); });
}

int gen_tone(audio_player& player, dsp_tone code) {
    LOG_INFO("channel %d gen tone: %x", player.index, code);
    if (dsp_set_tone(player.ctl_fd, code) < 0)
        return -1;
    player.tone = code;
    return 0;
}

int gen_tone_2(const audio_player& player, dsp_tone code) {
    return dsp_set_tone(player.ctl_fd, code | TONE_STOP);
}

int gen_dtmf(const audio_player& player, char key) {
    LOG_INFO("key: %c", key);
    const std::size_t place = std::string_view("123456789*0#").find(key);
    if (place == std::string_view::npos)
        return -1;
    return dsp_send_dtmf(player.ctl_fd, static_cast<std::uint32_t>(place + 1));
}

int dsp_play_music(audio_player& player, std::string data, bool loop) {
    if (player.audio_dev->disabled)
        return -1;
    dsp_stop_music(player);
    if (start_playing(player, loop) < 0)
        return -1;
    player.data = std::move(data);
    return 0;
}

int dsp_play_digit(audio_player& player, std::string_view text) {
    if (player.audio_dev->disabled)
        return -1;
    dsp_stop_music(player);
    gen_tone(player, TONE_SILENCE);
    if (start_playing(player, true) < 0)
        return -1;
    player.digit_mode = true;
    player.digits = text.substr(0, max_spoken_text);
    player.digit_index = 0;
    if (load_digit(player) < 0) {
        LOG_INFO("load digit failed!");
        dsp_stop_music(player);
        return -1;
    }
    return 0;
}

void ivr(audio_player& player, std::string_view path, bool loop, int delay_ms) {
    player.ivr_path = path;
    player.ivr_loop = loop;
    set_timer_interval(player.ivr_timer, delay_ms < 0 ? default_prompt_delay_ms : delay_ms);
    start_timer(player.ivr_timer);
}

void dsp_stop_music(audio_player& player) {
    stop_timer(player.ivr_timer);
    if (player.audio_dev->disabled || !player.dsp_fd)
        return;
    LOG_INFO("!!!!!!!!!!!stop music fd=%d!!!!!!!!!!!!!!!", player.dsp_fd.fd());
    player.playing = false;
    player.digit_mode = false;
    stop_tick_when_silent(*player.audio_dev);
    player.dsp_fd.close();
    player.data.clear();
    player.data.shrink_to_fit();
}

std::optional<std::string> load_file(std::string_view name, std::string_view language) {
    const auto path_with = [name](std::string_view suffix) {
        return strformat("%s.%s", name, suffix).substr(0, max_path);
    };
    const std::string suffix = language.empty() ? setting("LANG") : std::string(language);
    if (!suffix.empty() && name.find('.') == std::string_view::npos)
        if (auto sound = board::read_file(path_with(suffix)))
            return sound;

    auto sound = board::read_file(path_with("au"));
    if (!sound)
        LOG_INFO("file: %s failed!", path_with("au"));
    return sound;
}

} // namespace ata
