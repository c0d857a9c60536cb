#include "avscrypt.h"

#include "log.h"

#include "board/bytes.h"
#include "board/clock.h"

#include <array>
#include <random>

namespace zep {
namespace {

constexpr std::size_t LENGTH_OFFSET = 2;
constexpr std::size_t HEADER_SIZE = 4;

// The top bytes of an xorshift32 sequence. Peers hold this table too: any change locks them out.
constexpr auto Secret_Data = [] {
    std::array<std::array<std::uint8_t, 16>, 256> table{};
    std::uint32_t state = 0x61767331;
    for (auto& row : table) {
        for (auto& entry : row) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            entry = state >> 24;
        }
    }
    return table;
}();

// Drawn from the clock, so the datagrams of one second share their row and factor.
std::uint32_t first_draw(std::uint32_t seed) {
    return std::minstd_rand(seed)();
}

std::size_t stated_length(std::string_view frame) {
    std::string header(frame.substr(0, HEADER_SIZE));
    MERO_DeSecret(header);
    return board::read_be16(header, LENGTH_OFFSET);
}

} // namespace

std::optional<std::string> avs_encrypt(std::string_view message) {
    if (message.empty())
        return std::nullopt;
    const auto seed = static_cast<std::uint32_t>(board::wall_time());
    const std::uint32_t draw = first_draw(seed);
    const std::uint8_t SCNo = draw;
    const std::uint8_t Factor = first_draw(seed | draw);

    std::string frame{static_cast<char>(SCNo), static_cast<char>(Factor)};
    frame += board::be16(message.size() + HEADER_SIZE);
    frame += message;
    MERO_Secret(frame, SCNo, Factor);
    LOG_VALUES("SCNo=%d Factor=%d", SCNo, Factor);
    return frame;
}

std::optional<std::string> avs_decrypt(std::string_view frame) {
    if (frame.size() <= HEADER_SIZE)
        return std::nullopt;
    LOG_VALUES("SCNo=%d Factor=%d raw_len=%d len=%d", board::read_u8(frame, 0), board::read_u8(frame, 1),
               stated_length(frame), frame.size());
    if (!check_packet(frame))
        return std::nullopt;
    std::string plain(frame);
    MERO_DeSecret(plain);
    return plain.substr(HEADER_SIZE);
}

void MERO_Secret(std::span<char> frame, std::uint8_t SCNo, std::uint8_t Factor) {
    const auto& row = Secret_Data[SCNo];
    for (std::size_t i = LENGTH_OFFSET; i < frame.size(); ++i)
        frame[i] ^= row[(i - LENGTH_OFFSET) % row.size()] ^ Factor;
}

void MERO_DeSecret(std::span<char> frame) {
    if (frame.size() > LENGTH_OFFSET)
        MERO_Secret(frame, frame[0], frame[1]);
}

bool check_packet(std::string_view frame) {
    return frame.size() > HEADER_SIZE && stated_length(frame) == frame.size();
}

} // namespace zep
