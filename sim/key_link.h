#pragma once

#include <string_view>

// On the real board the media daemon and the DSP share a driver, through which a key that arrives as an
// RFC 2833 event reaches the DSP. Here mg tells vboard, by one datagram for each key.

namespace sim {

// A local datagram socket that vboard binds. Nobody need be there.
constexpr std::string_view KEY_LINK_PATH = "/tmp/.vboard_keys";

struct key_report {
    unsigned char channel; // counted from 0
    char key;              // '0' to '9', '*', '#', 'A' to 'D'
};

} // namespace sim
