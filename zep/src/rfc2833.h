#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The telephone-event payloads (RFC 2833, 3.5) that travel as the body of a SIP INFO.

namespace zep {

struct rfc2833_event {
    std::uint8_t event = 0;
    int packet_count = 0; // payloads produced so far
    std::uint8_t volume = 7;
};

// None for a character that is no key: '0' to '9', '*' and '#' are.
std::optional<rfc2833_event> rfc2833_create_event(char key);

// Writes the next of the event's five payloads and returns the duration in it; -1 after the last.
int rfc2833_fill_buffer(rfc2833_event& generator, std::string& payload);

// The key in a received payload; none when it is too short or holds another event.
std::optional<char> rfc2833_key(std::string_view payload);

} // namespace zep
