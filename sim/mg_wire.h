#pragma once

#include "board/net.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The daemon's end of the media protocol's byte layouts. It shares no code with the agent's end on purpose:
// a mistake that both made alike would never show.

namespace sim {

// A request that is answered with this text instead of a result.
struct mg_refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct mg_format {
    std::string name;
    int payload_type = 0;
    int bit_rate = 0;
    int clock_rate = 0;
    int bytes_per_frame = 0;
    int samples_per_frame = 0;
    int frames_per_packet = 0;
    int ms_per_frame = 0;
};

// Reads fields in turn. Reading past the end throws mg_refusal.
class mg_reader {
public:
    explicit mg_reader(std::string_view bytes) : rest_(bytes) {}

    bool at_end() const { return rest_.empty(); }
    std::string_view bytes(std::size_t size);
    int number(std::size_t size); // low byte first
    board::sock_address address();
    mg_format format();

private:
    std::string_view rest_;
};

class mg_writer {
public:
    const std::string& bytes() const { return bytes_; }
    mg_writer& number(std::uint32_t value, std::size_t size);
    mg_writer& name(std::string text);
    mg_writer& address(const board::sock_address& value);
    mg_writer& format(const mg_format& value);

private:
    std::string bytes_;
};

// A payload behind its length, as it goes on a connection.
std::string mg_packet(std::string_view payload);

// Numbers in network order, high byte first.
std::uint32_t from_network(std::string_view bytes);
std::string to_network(std::uint32_t value, std::size_t size);

} // namespace sim
