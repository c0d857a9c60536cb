#pragma once

#include <optional>
#include <string>
#include <string_view>

// The n2c cipher. A frame is an id, the message's length and the message with every byte substituted. The
// substitution is our own, so the peer must have the same one.

namespace zep {

enum n2c_map_mode { N2C_MAP_FIXED = 1, N2C_MAP_MIRRORED = 2, N2C_MAP_RANDOM = 3 };

// Builds the substitution unless there is one already; -1 for an unknown mode. The first use of the cipher
// asks for N2C_MAP_FIXED.
int init_security_map(int mode);

// The frame of a message, and the message of a frame; none for an empty message or a bad frame.
std::optional<std::string> n2c_encrypt(std::string_view message);
std::optional<std::string> n2c_decrypt(std::string_view frame);

// Prints bytes in hexadecimal on standard output.
void dump(std::string_view data);

} // namespace zep
