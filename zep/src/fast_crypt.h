#pragma once

#include <array>
#include <cstdint>
#include <span>

// The fast cipher: XTEA with 8 cycles, each block on its own.

namespace zep {

constexpr std::size_t FAST_BLOCK_SIZE = 8;

using fast_key = std::array<std::uint32_t, 4>;
using fast_block = std::array<std::uint32_t, 2>;

// Takes the key from the store's "FAST_CRYPT_KEY". The first use does this unless a key has been set.
void fast_crypt_init();
void set_crypto_key(const fast_key& key);

// In place. -1, and nothing changed, unless the data are whole blocks.
int fast_encrypt(std::span<char> data);
int fast_decrypt(std::span<char> data);

fast_block encipher_new(fast_block block, const fast_key& key, unsigned cycles);
fast_block decipher_new(fast_block block, const fast_key& key, unsigned cycles);

} // namespace zep
