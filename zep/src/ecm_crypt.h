#pragma once

#include <span>

// The ecm cipher: each byte has its halves swapped and is XORed with a hash text of the key.

namespace zep {

// Derives the key from the store's "ECM_CRYPT_KEY". The first use does this, so a later change of the store
// takes effect at the next start.
void ecm_crypt_init();

void ecm_encrypt(std::span<char> data);
void ecm_decrypt(std::span<char> data);

} // namespace zep
