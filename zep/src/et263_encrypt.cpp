#include "et263_encrypt.h"

#include "options.h"

#include <algorithm>

namespace zep {
namespace {

// Every type reverses the order of units: within each pair of them, or over the whole depth.
struct et263_ops {
    std::size_t unit;
    bool pairwise;
};

constexpr et263_ops convert_16_ops{.unit = 2, .pairwise = false};
constexpr et263_ops convert_8_ops{.unit = 1, .pairwise = false};
constexpr et263_ops parity_exchange_16_ops{.unit = 2, .pairwise = true};
constexpr et263_ops parity_exchange_8_ops{.unit = 1, .pairwise = true};

// Types 1 to 4.
constexpr et263_ops et263_types[] = {convert_16_ops, convert_8_ops, parity_exchange_16_ops,
                                     parity_exchange_8_ops};

const et263_ops& ops_of_type(int type) {
    return type >= 1 && type <= std::ssize(et263_types) ? et263_types[type - 1] : convert_16_ops;
}

void reverse_units(std::span<char> data, std::size_t unit) {
    for (std::size_t at = 0; at < data.size() / 2; at += unit)
        std::swap_ranges(data.begin() + at, data.begin() + at + unit, data.end() - at - unit);
}

} // namespace

int et263_crypt(std::span<char> data) {
    if (!options.gi_et263_crypt)
        return 0;
    const et263_ops& ops = ops_of_type(options.gi_et263_crypt_t);
    const std::size_t pair = 2 * ops.unit;
    if (options.gi_et263_crypt_l < static_cast<int>(pair))
        return -1;

    const std::size_t depth = std::min<std::size_t>(data.size(), options.gi_et263_crypt_l) / pair * pair;
    const std::size_t group = ops.pairwise ? pair : depth;
    for (std::size_t at = 0; at < depth; at += group)
        reverse_units(data.subspan(at, group), ops.unit);
    return 0;
}

} // namespace zep
