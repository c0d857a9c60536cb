#include "ecm_crypt.h"

#include "md5.h"

#include "board/syscfg.h"

#include <bit>
#include <cstdint>

namespace zep {
namespace {

constexpr std::string_view DEFAULT_KEY_TEXT = "lumbertofkix";

std::string ecm_hex_md5_key;

void swap_halves(std::span<char> data) {
    for (char& byte : data)
        byte = static_cast<char>(std::rotl(static_cast<std::uint8_t>(byte), 4));
}

void xor_with_key(std::span<char> data) {
    if (ecm_hex_md5_key.empty())
        ecm_crypt_init();
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] ^= ecm_hex_md5_key[i % ecm_hex_md5_key.size()];
}

} // namespace

void ecm_crypt_init() {
    const std::string text = board::getsyscfg("ECM_CRYPT_KEY").value_or("");
    ecm_hex_md5_key = CvtHex(MD5(text.empty() ? DEFAULT_KEY_TEXT : text));
}

void ecm_encrypt(std::span<char> data) {
    swap_halves(data);
    xor_with_key(data);
}

void ecm_decrypt(std::span<char> data) {
    xor_with_key(data);
    swap_halves(data);
}

} // namespace zep
