#pragma once

#include "virtual_board.h"

namespace sim {

// The virtual board in words, for people and for tests. Channels count from 1, as in the store's keys.
class console {
public:
    explicit console(virtual_board& hardware) : hardware_(hardware) {}

    // The answer to a command line. Its last line is "ok" or begins with "error: ".
    std::string execute(std::string_view line);

    // What has happened since the last call, a line each: "CHANNEL: what" or "board: what".
    std::string take_news();

private:
    std::string status();

    virtual_board& hardware_;
    bool tracing_ = false;
};

} // namespace sim
