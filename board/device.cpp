/*
 * Opens a device of the board and carries its reads, writes and control requests, either as plain
 * system calls or as packets to the virtual board. Opening decides which: a socket at the path
 * leads to open_virtual, which makes two connections, fd_ for reading and requests_ for the rest.
 * After that, whether requests_ is set selects the route of each operation. A virtual write
 * returns once its packet is sent, while a control request waits for the answer.
 */
#include "device.h"

#include "device_wire.h"
#include "net.h"
#include "paths.h"
#include "posix.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

namespace board {
namespace {

std::function<void()> serve_in_this_thread;

int fail_with(int error) {
    errno = error;
    return -1;
}

bool is_socket(const std::string& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

unique_fd connect_to_device(std::string_view name) {
    const auto address = sock_address::local(name);
    unique_fd fd = open_blocking_socket(AF_UNIX, SOCK_SEQPACKET);
    return address && fd && connect_to(fd.get(), *address) == 0 ? std::move(fd) : unique_fd();
}

std::string text_of(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

int send_message(const unique_fd& connection, const device_message& message) {
    const std::string packet = message.encode();
    // The limit includes the head of two 32-bit numbers, which leaves 4096 - 8 = 4088 bytes for
    // the data.
    if (packet.size() > device_message::size_limit)
        return fail_with(EMSGSIZE);
    return send_to(connection.get(), packet) < 0 ? -1 : 0;
}

int receive_answer(const unique_fd& connection, std::span<std::byte> argument) {
    char packet[device_message::size_limit];
    const ssize_t size = retry_on_eintr([&] { return ::read(connection.get(), packet, sizeof packet); });
    // A failed read or a closed connection becomes an empty packet, which decode rejects as
    // shorter than its head, so both end as ENODEV.
    const auto answer = device_message::decode({packet, size > 0 ? static_cast<std::size_t>(size) : 0});
    if (!answer)
        return fail_with(ENODEV);
    if (answer->code != 0)
        return fail_with(static_cast<int>(answer->code));
    // Copies no more than the argument holds; a shorter answer leaves the rest of it as it was.
    answer->data.copy(reinterpret_cast<char*>(argument.data()), argument.size());
    return 0;
}

} // namespace

device device::open(std::string_view name, int flags) {
    const std::string file = path(name);
    if (is_socket(file))
        return open_virtual(name, flags);
    device opened;
    opened.fd_.reset(retry_on_eintr([&] { return ::open(file.c_str(), flags | O_CLOEXEC); }));
    return opened;
}

device device::open_virtual(std::string_view name, int flags) {
    device opened;
    opened.fd_ = connect_to_device(name);
    // The message goes out while the connection still blocks. Only then does O_NONBLOCK apply, and
    // to the reads alone, since requests_ stays blocking.
    if (!opened.fd_ ||
        send_message(opened.fd_, {device_message::OPEN, static_cast<std::uint32_t>(flags)}) < 0 ||
        ::fcntl(opened.fd(), F_SETFL, flags & O_NONBLOCK) < 0)
        return {};
    opened.requests_ = connect_to_device(name);
    // Without its second connection the device must count as closed: an empty requests_ would send
    // writes down the route of a real driver.
    return opened.requests_ ? std::move(opened) : device();
}

ssize_t device::read_bytes(std::span<std::byte> buffer) const {
    const ssize_t size = retry_on_eintr([&] { return ::read(fd(), buffer.data(), buffer.size()); });
    // A driver has no end of file: the virtual board has gone.
    return size == 0 && requests_ ? fail_with(ENODEV) : size;
}

ssize_t device::write_bytes(std::span<const std::byte> data) const {
    if (!requests_)
        return retry_on_eintr([&] { return ::write(fd(), data.data(), data.size()); });
    if (send_message(requests_, {.kind = device_message::WRITE, .data = text_of(data)}) < 0)
        return -1;
    if (serve_in_this_thread)
        serve_in_this_thread();
    return static_cast<ssize_t>(data.size());
}

int device::control_bytes(std::uint32_t request, std::span<std::byte> argument) const {
    if (!requests_)
        return retry_on_eintr([&] { return ::ioctl(fd(), request, argument.data()); });
    if (send_message(requests_, {device_message::CONTROL, request, text_of(argument)}) < 0)
        return -1;
    // A board in this thread has to answer before receive_answer blocks, or the wait would never
    // end.
    if (serve_in_this_thread)
        serve_in_this_thread();
    return receive_answer(requests_, argument);
}

void serve_devices_with(std::function<void()> serve) {
    serve_in_this_thread = std::move(serve);
}

} // namespace board
