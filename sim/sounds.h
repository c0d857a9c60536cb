#pragma once

#include <optional>
#include <string>
#include <string_view>

// Sound is A-law, one byte for each of 8000 samples a second.

namespace sim {

// What the DSP takes and gives at a time: 10 ms.
constexpr std::size_t frame_samples = 80;

// A key's two tones and a little silence, in whole frames.
std::string key_sound(char key);

// Writes the board's prompt files. Each is a short beep of its own pitch.
void install_prompts();

// The prompt that begins with this frame, such as "busy" or "digit/7".
std::optional<std::string_view> prompt_beginning_with(std::string_view frame);

} // namespace sim
