#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The avs cipher. A frame is a table row (SCNo), a factor, and then, scrambled with both, the frame's length
// and the message. The table is our own, so the peer must have the same one.

namespace zep {

// The frame of a message, and the message of a frame; none for an empty message or a bad frame.
std::optional<std::string> avs_encrypt(std::string_view message);
std::optional<std::string> avs_decrypt(std::string_view frame);

// Scramble and unscramble, in place, what follows the first two bytes of a frame.
void MERO_Secret(std::span<char> frame, std::uint8_t SCNo, std::uint8_t Factor);
void MERO_DeSecret(std::span<char> frame);

// Whether a scrambled frame holds a message and states its own length.
bool check_packet(std::string_view frame);

} // namespace zep
