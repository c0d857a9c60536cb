#pragma once

#include "board/unique_fd.h"

#include <poll.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One device of the virtual board: the far end of board::device. It never waits.
class device_server {
public:
    struct driver {
        // 0 or an errno. The argument goes back as the driver leaves it.
        std::function<int(std::uint32_t request, std::string& argument)> control;
        std::function<void(std::string_view data)> write;
    };

    // Throws when the device cannot be made.
    device_server(std::string name, driver operations);
    device_server(const device_server&) = delete;
    device_server& operator=(const device_server&) = delete;
    ~device_server();

    void watch(std::vector<pollfd>& descriptors) const;
    // Takes everything that has arrived.
    void serve();

    // One read's worth for everybody who has the device open for reading.
    void send(std::string_view data);
    bool has_reader() const;
    bool has_unread_data() const;

private:
    struct connection {
        board::unique_fd fd;
        bool reads = false;
    };

    bool serve(connection& peer) const;

    std::string name_;
    driver driver_;
    board::unique_fd listener_;
    std::list<connection> connections_;
};

// A control request's argument or a datagram as a record; none when the size is another.
template <class Record>
std::optional<Record> record_from(std::string_view bytes) {
    if (bytes.size() != sizeof(Record))
        return std::nullopt;
    Record record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

} // namespace sim
