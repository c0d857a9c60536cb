#pragma once

#include "board/syscfg.h"
#include "board/text.h"

#include <algorithm>

namespace sim {

// How many channels the store says that the board has.
inline int configured_channel_count() {
    constexpr int usual = 4;
    constexpr int most = 8;
    const auto setting = board::getsyscfg("TELPORT");
    return setting ? std::clamp(board::to_int(*setting, 0), 0, most) : usual;
}

} // namespace sim
