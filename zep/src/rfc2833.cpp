#include "rfc2833.h"

#include <iterator>

namespace zep {
namespace {

// A key's position is its event code.
constexpr std::string_view keys = "0123456789*#";

constexpr std::size_t payload_size = 4;
constexpr int end_bit = 0x80;
constexpr int volume_mask = 0x3F;

// The duration grows while the key is down; the last payload goes three times (RFC 2833, 3.6).
constexpr struct {
    int duration;
    bool end;
} packets[] = {{160, false}, {320, false}, {480, true}, {480, true}, {480, true}};

} // namespace

std::optional<rfc2833_event> rfc2833_create_event(char key) {
    const auto code = keys.find(key);
    if (code == std::string_view::npos)
        return std::nullopt;
    return rfc2833_event{.event = static_cast<std::uint8_t>(code)};
}

int rfc2833_fill_buffer(rfc2833_event& generator, std::string& payload) {
    if (generator.packet_count >= std::ssize(packets))
        return -1;
    const auto [duration, end] = packets[generator.packet_count++];
    payload = {static_cast<char>(generator.event),
               static_cast<char>((end ? end_bit : 0) | (generator.volume & volume_mask)),
               static_cast<char>(duration >> 8), static_cast<char>(duration & 0xFF)};
    return duration;
}

std::optional<char> rfc2833_key(std::string_view payload) {
    if (payload.size() < payload_size)
        return std::nullopt;
    const auto code = static_cast<unsigned char>(payload.front());
    return code < keys.size() ? std::optional(keys[code]) : std::nullopt;
}

} // namespace zep
