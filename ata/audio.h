#pragma once

#include "coordinator.h"
#include "dsp.h"

#include "board/event_loop.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Tones, voice prompts and spoken digits. One tick feeds the DSPs of all channels.

namespace ata {

struct audio_player;

struct audio_registry {
    std::array<audio_player*, MAX_CHANNELS> players{};
    board::timer tick;
    bool disabled = false;
};

struct audio_player {
    audio_registry* audio_dev = nullptr;
    // The channel's id.
    int index = 0;
    board::device ctl_fd;
    std::uint32_t tone = TONE_SILENCE;

    // The sound in the DSP's format, and how much of it has been played.
    board::device dsp_fd;
    std::string data;
    std::size_t position = 0;
    bool playing = false;
    bool loop = false;
    std::uint16_t timestamp = 0;
    std::uint8_t sequence = 0;

    // A text that is being spoken, character by character.
    bool digit_mode = false;
    std::string digits;
    std::size_t digit_index = 0;
    std::string language;

    // A prompt that waits for its start.
    board::timer ivr_timer;
    std::string ivr_path;
    bool ivr_loop = false;
};

void audio_dev_init(audio_registry& audio_dev);
void audio_re_register_itimer(audio_registry& audio_dev);
void disable_audio_itimer(audio_registry& audio_dev);
// `id` is below MAX_CHANNELS.
void register_audio(audio_registry& audio_dev, audio_player& player, int id);

// These give 0 or -1.
int gen_tone(audio_player& player, dsp_tone code);
int gen_tone_2(const audio_player& player, dsp_tone code);
int gen_dtmf(const audio_player& player, char key);
int dsp_play_music(audio_player& player, std::string data, bool loop);
// Speaks digits and dots, up to the first other character.
int dsp_play_digit(audio_player& player, std::string_view text);

// Plays a prompt after a delay, unless something else is played or stopped first.
void ivr(audio_player& player, std::string_view path, bool loop, int delay_ms);
// Stops what plays and cancels what waits.
void dsp_stop_music(audio_player& player);

// The sound "<name>.<language>", or "<name>.au" for want of that. An empty language means the board's.
std::optional<std::string> load_file(std::string_view name, std::string_view language);

} // namespace ata
