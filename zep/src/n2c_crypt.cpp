#include "n2c_crypt.h"

#include "log.h"

#include "board/bytes.h"
#include "board/random.h"

#include <array>
#include <numeric>
#include <vector>

namespace zep {
namespace {

constexpr std::uint16_t FRAME_ID = 1;
constexpr std::size_t HEADER_SIZE = 4;
constexpr std::size_t MIN_FRAME_SIZE = 9;
constexpr int ERROR_EMPTY_MESSAGE = 1;

// Peers derive their substitution from this too: any change locks them out.
constexpr std::size_t MULTIPLIER = 7919;

using byte_map = std::array<std::uint8_t, 256>;

byte_map EncodeMapTable;
byte_map DecodeMapTable;
std::size_t MapSize = 0;

// Which of the `left` values still in the pool stands for `byte`.
std::size_t pool_position(int mode, std::size_t byte, std::size_t left) {
    if (mode == N2C_MAP_MIRRORED)
        return left - 1;
    return (mode == N2C_MAP_RANDOM ? board::random_u32() : byte * MULTIPLIER) % left;
}

void print_encode_map() {
    constexpr std::size_t per_line = 6;
    for (std::size_t byte = 0; byte < MapSize; ++byte)
        print(" Encode[%d]= %d      %s", byte, EncodeMapTable[byte], (byte + 1) % per_line ? "" : "\n");
}

std::string substitute(std::string_view data, const byte_map& map) {
    init_security_map(N2C_MAP_FIXED);
    std::string result(data);
    for (char& byte : result)
        byte = static_cast<char>(map[static_cast<std::uint8_t>(byte)]);
    return result;
}

} // namespace

int init_security_map(int mode) {
    if (MapSize != 0)
        return 0;
    if (mode < N2C_MAP_FIXED || mode > N2C_MAP_RANDOM) {
        LOG_VALUES("Unknown map mode %d", mode);
        return -1;
    }
    MapSize = EncodeMapTable.size();
    std::vector<std::uint8_t> pool(MapSize);
    std::iota(pool.begin(), pool.end(), 0);
    for (std::size_t byte = 0; byte < MapSize; ++byte) {
        const auto taken = pool.begin() + pool_position(mode, byte, pool.size());
        EncodeMapTable[byte] = *taken;
        DecodeMapTable[*taken] = byte;
        pool.erase(taken);
    }
    if (mode == N2C_MAP_RANDOM)
        print_encode_map();
    return 0;
}

std::optional<std::string> n2c_encrypt(std::string_view message) {
    if (message.empty()) {
        LOG_VALUES("Encode error: code: : %d", ERROR_EMPTY_MESSAGE);
        return std::nullopt;
    }
    return board::be16(FRAME_ID) + board::be16(message.size()) + substitute(message, EncodeMapTable);
}

std::optional<std::string> n2c_decrypt(std::string_view frame) {
    if (frame.size() < MIN_FRAME_SIZE || board::read_be16(frame, 0) != FRAME_ID ||
        board::read_be16(frame, 2) != frame.size() - HEADER_SIZE) {
        LOG_FAILED();
        return std::nullopt;
    }
    return substitute(frame.substr(HEADER_SIZE), DecodeMapTable);
}

void dump(std::string_view data) {
    for (const char byte : data)
        print("%x ", static_cast<std::uint8_t>(byte));
    print("\n");
}

} // namespace zep
