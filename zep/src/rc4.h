#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zep {

struct rc4_context {
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    std::array<std::uint8_t, 256> permutation{};
};

// The key schedule. An empty key acts as one zero byte.
rc4_context rc4_setup(std::string_view key);
void rc4_crypt(rc4_context& context, std::span<char> data);

// Enciphers or deciphers `data` from the start of the key stream, as every datagram is.
void rc4_crypt_afresh(std::string_view key, std::span<char> data);

} // namespace zep
