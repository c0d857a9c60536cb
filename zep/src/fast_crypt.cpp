#include "fast_crypt.h"

#include "log.h"

#include "board/bytes.h"
#include "board/syscfg.h"
#include "board/text.h"

#include <charconv>

namespace zep {
namespace {

constexpr fast_key DEFAULT_KEY = {27352, 24683, 26947, 71529};
constexpr std::uint32_t DELTA = 0x9E3779B9;
constexpr unsigned CYCLES = 8;

std::optional<fast_key> current_key;

// Four decimal numbers, separated by commas.
std::optional<fast_key> parse_key(std::string_view text) {
    const auto words = board::split(text, ", ");
    fast_key key{};
    if (words.size() != key.size())
        return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char* end = words[i].data() + words[i].size();
        const auto [stop, error] = std::from_chars(words[i].data(), end, key[i]);
        if (error != std::errc() || stop != end)
            return std::nullopt;
    }
    return key;
}

constexpr std::uint32_t mix(std::uint32_t word) {
    return ((word << 4) ^ (word >> 5)) + word;
}

int transform_blocks(std::span<char> data, decltype(encipher_new) transform) {
    if (data.size() % FAST_BLOCK_SIZE != 0)
        return -1;
    if (!current_key)
        fast_crypt_init();
    for (std::size_t at = 0; at < data.size(); at += FAST_BLOCK_SIZE) {
        const std::string_view bytes(&data[at], FAST_BLOCK_SIZE);
        const auto [left, right] =
            transform({board::read_be32(bytes, 0), board::read_be32(bytes, 4)}, *current_key, CYCLES);
        (board::be32(left) + board::be32(right)).copy(&data[at], FAST_BLOCK_SIZE);
    }
    return 0;
}

} // namespace

void fast_crypt_init() {
    const std::string text = board::getsyscfg("FAST_CRYPT_KEY").value_or("");
    const auto key = parse_key(text);
    if (!key && !text.empty())
        LOG_TEXT("FAST_CRYPT_KEY is not four numbers, using the default key");
    set_crypto_key(key.value_or(DEFAULT_KEY));
}

void set_crypto_key(const fast_key& key) {
    current_key = key;
}

int fast_encrypt(std::span<char> data) {
    return transform_blocks(data, encipher_new);
}

int fast_decrypt(std::span<char> data) {
    return transform_blocks(data, decipher_new);
}

fast_block encipher_new(fast_block block, const fast_key& key, unsigned cycles) {
    auto& [left, right] = block;
    std::uint32_t sum = 0;
    while (cycles-- > 0) {
        left += mix(right) ^ (sum + key[sum & 3]);
        sum += DELTA;
        right += mix(left) ^ (sum + key[(sum >> 11) & 3]);
    }
    return block;
}

fast_block decipher_new(fast_block block, const fast_key& key, unsigned cycles) {
    auto& [left, right] = block;
    std::uint32_t sum = DELTA * cycles;
    while (cycles-- > 0) {
        right -= mix(left) ^ (sum + key[(sum >> 11) & 3]);
        sum -= DELTA;
        left -= mix(right) ^ (sum + key[sum & 3]);
    }
    return block;
}

} // namespace zep
