#pragma once

#include "unique_fd.h"

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>

namespace board {

// An open device of the board. Where its path is a socket, the virtual board is behind it; anything else is
// driven with the plain system calls. Either way the operations answer as those do: -1 and errno on failure.
class device {
public:
    device() = default;

    // `flags` as for open(2). The device is false when it could not be opened.
    static device open(std::string_view name, int flags);
    void close() { *this = {}; }
    explicit operator bool() const { return static_cast<bool>(fd_); }

    // The descriptor to poll for input, and for the attributes of a terminal; -1 when closed.
    int fd() const { return fd_.get(); }

    ssize_t read(std::span<std::uint8_t> buffer) const { return read_bytes(std::as_writable_bytes(buffer)); }
    ssize_t read(std::span<char> buffer) const { return read_bytes(std::as_writable_bytes(buffer)); }
    ssize_t write(std::span<const std::uint8_t> data) const { return write_bytes(std::as_bytes(data)); }
    ssize_t write(std::string_view data) const { return write_bytes(std::as_bytes(std::span(data))); }

    // ioctl(2) without an argument, with a pointer to a 32-bit value, and with a pointer to a record that the
    // driver may fill.
    int control(std::uint32_t request) const { return control_bytes(request, {}); }
    int control(std::uint32_t request, std::uint32_t value) const {
        return control_bytes(request, std::as_writable_bytes(std::span(&value, 1)));
    }
    template <class Record, std::enable_if_t<std::is_class_v<Record>, int> = 0>
    int control(std::uint32_t request, Record& record) const {
        static_assert(std::has_unique_object_representations_v<Record>, "spell out the record's padding");
        return control_bytes(request, std::as_writable_bytes(std::span(&record, 1)));
    }

private:
    static device open_virtual(std::string_view name, int flags);
    ssize_t read_bytes(std::span<std::byte> buffer) const;
    ssize_t write_bytes(std::span<const std::byte> data) const;
    int control_bytes(std::uint32_t request, std::span<std::byte> argument) const;

    unique_fd fd_;
    unique_fd requests_; // only on the virtual board
};

// Writes and control requests can wait for the virtual board. When that lives in the calling thread, as in
// a test, `serve` gives it its turn after each of them. Null ends that.
void serve_devices_with(std::function<void()> serve);

} // namespace board
