#pragma once

#include "modem.h"

#include "board/unique_fd.h"

namespace sim {

// A serial port of the board: a link to a pseudo-terminal, at whose other end a module sits.
class serial_line {
public:
    // Throws when the port cannot be made.
    explicit serial_line(std::string name);
    serial_line(const serial_line&) = delete;
    serial_line& operator=(const serial_line&) = delete;
    ~serial_line();

    int fd() const { return master_.get(); }

    // Carries what the host has written, and one piece of the module's output. True when there was a piece.
    bool serve(modem& module);

private:
    std::string name_;
    board::unique_fd master_;
    board::unique_fd terminal_; // keeps the line from hanging up while the host has it closed
};

} // namespace sim
