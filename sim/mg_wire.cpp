#include "mg_wire.h"

#include "board/text.h"

namespace sim {
namespace {

constexpr std::size_t NAME_SIZE = 32;

std::string reversed(std::string_view bytes) {
    return {bytes.rbegin(), bytes.rend()};
}

} // namespace

std::uint32_t from_network(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const unsigned char byte : bytes)
        value = value << 8 | byte;
    return value;
}

std::string to_network(std::uint32_t value, std::size_t size) {
    std::string bytes;
    while (size-- > 0)
        bytes += static_cast<char>(value >> 8 * size);
    return bytes;
}

std::string_view mg_reader::bytes(std::size_t size) {
    if (size > rest_.size())
        throw mg_refusal("request too short");
    const auto field = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return field;
}

int mg_reader::number(std::size_t size) {
    return static_cast<int>(from_network(reversed(bytes(size))));
}

board::sock_address mg_reader::address() {
    const std::uint32_t ip = from_network(bytes(4));
    const std::uint32_t port = from_network(bytes(2));
    return ip == 0 && port == 0 ? board::sock_address() : board::sock_address::ipv4(htonl(ip), port);
}

mg_format mg_reader::format() {
    mg_format value;
    value.name = board::cut(bytes(NAME_SIZE), '\0').head;
    value.payload_type = number(1);
    value.bit_rate = number(4);
    bytes(1); // reserved
    value.clock_rate = number(4);
    value.bytes_per_frame = number(2);
    value.samples_per_frame = number(2);
    value.frames_per_packet = number(2);
    value.ms_per_frame = number(2);
    bytes(1); // reserved
    return value;
}

mg_writer& mg_writer::number(std::uint32_t value, std::size_t size) {
    bytes_ += reversed(to_network(value, size));
    return *this;
}

mg_writer& mg_writer::name(std::string text) {
    text.resize(NAME_SIZE);
    bytes_ += text;
    return *this;
}

mg_writer& mg_writer::address(const board::sock_address& value) {
    bytes_ += to_network(ntohl(value.ip()), 4) + to_network(value.port(), 2);
    return *this;
}

mg_writer& mg_writer::format(const mg_format& value) {
    name(value.name).number(value.payload_type, 1).number(value.bit_rate, 4).number(0, 1);
    number(value.clock_rate, 4).number(value.bytes_per_frame, 2).number(value.samples_per_frame, 2);
    return number(value.frames_per_packet, 2).number(value.ms_per_frame, 2).number(0, 1);
}

std::string mg_packet(std::string_view payload) {
    return mg_writer().number(payload.size(), 2).bytes() + std::string(payload);
}

} // namespace sim
