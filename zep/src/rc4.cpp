#include "rc4.h"

#include <numeric>
#include <utility>

namespace zep {

rc4_context rc4_setup(std::string_view key) {
    rc4_context context;
    auto& s = context.permutation;
    std::iota(s.begin(), s.end(), 0);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        j += s[i] + (key.empty() ? 0 : key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    return context;
}

void rc4_crypt(rc4_context& context, std::span<char> data) {
    auto& [i, j, s] = context;
    for (char& byte : data) {
        j += s[++i];
        std::swap(s[i], s[j]);
        byte ^= s[(s[i] + s[j]) % s.size()];
    }
}

void rc4_crypt_afresh(std::string_view key, std::span<char> data) {
    rc4_context context = rc4_setup(key);
    rc4_crypt(context, data);
}

} // namespace zep
