#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// What passes between a device and the virtual board, over two SOCK_SEQPACKET connections to the device's
// path. One carries the writes and control requests, in order, and the answers. The other carries only what
// is read, one bare packet per read, so that polling it means what polling the real device means.

namespace board {

struct device_message {
    enum kind_type : std::uint32_t {
        OPEN,    // announces the connection for reading; `code` holds the flags of open(2)
        WRITE,   // `data` was written
        CONTROL, // `code` is the request and `data` its argument
        ANSWER,  // to CONTROL: `code` is 0 or an errno, `data` the argument as the driver left it
    };

    static constexpr std::size_t size_limit = 4096;

    kind_type kind = OPEN;
    std::uint32_t code = 0;
    std::string data;

    std::string encode() const {
        const std::uint32_t head[] = {kind, code};
        return std::string(reinterpret_cast<const char*>(head), sizeof head) + data;
    }

    static std::optional<device_message> decode(std::string_view packet) {
        std::uint32_t head[2];
        if (packet.size() < sizeof head)
            return std::nullopt;
        std::memcpy(head, packet.data(), sizeof head);
        return device_message{kind_type{head[0]}, head[1], std::string(packet.substr(sizeof head))};
    }
};

} // namespace board
