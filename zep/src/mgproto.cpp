#include "mgproto.h"

#include "log.h"

#include <algorithm>
#include <cstring>

namespace zep {
namespace {

constexpr std::size_t NAME_SIZE = 32;
constexpr std::size_t SIN_SIZE = 6;
constexpr std::size_t MEDIA_FMT_SIZE = 51;
constexpr std::size_t CHANNEL_HEAD_SIZE = 33;
constexpr std::size_t DEVICE_HEAD_SIZE = 34;
constexpr std::size_t GATEWAY_HEAD_SIZE = 35;
constexpr std::size_t MAX_FORMATS = 16;
constexpr std::size_t MAX_DEVICES = 16;
constexpr int NO_PAYLOAD_TYPE = 255;

// On the wire they count from 1.
constexpr std::string_view device_types[] = {"audio", "video", "input", "data"};

struct fmt_field {
    int media_fmt::*member;
    std::size_t offset;
    std::size_t size;
};

// Bytes 37 and 50 are reserved.
constexpr fmt_field fmt_fields[] = {
    {&media_fmt::payload_type, 32, 1},      {&media_fmt::bit_rate, 33, 4},
    {&media_fmt::clock_rate, 38, 4},        {&media_fmt::bytes_per_frame, 42, 2},
    {&media_fmt::samples_per_frame, 44, 2}, {&media_fmt::frames_per_packet, 46, 2},
    {&media_fmt::ms_per_frame, 48, 2},
};

constexpr board::sock_address channel_info::*channel_addresses[] = {
    &channel_info::local_rtp, &channel_info::local_rtcp, &channel_info::remote_rtp,
    &channel_info::remote_rtcp};

std::optional<std::string_view> take(std::string_view& input, std::size_t size) {
    if (input.size() < size)
        return std::nullopt;
    const auto taken = input.substr(0, size);
    input.remove_prefix(size);
    return taken;
}

std::uint32_t number_at(std::string_view record, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    while (size-- > 0)
        value = value << 8 | static_cast<std::uint8_t>(record[offset + size]);
    return value;
}

// A name that fills its field has no NUL.
std::string name_at(std::string_view record, std::size_t offset) {
    const auto field = record.substr(offset, NAME_SIZE);
    return std::string(field.substr(0, field.find('\0')));
}

std::string encode_name(std::string_view name) {
    std::string field(NAME_SIZE, '\0');
    name.copy(field.data(), NAME_SIZE);
    return field;
}

board::sock_address sin_of(std::string_view record) {
    in_addr_t ip = 0;
    in_port_t port = 0;
    std::memcpy(&ip, record.data(), sizeof ip);
    std::memcpy(&port, record.data() + sizeof ip, sizeof port);
    return ip == 0 && port == 0 ? board::sock_address() : board::sock_address::ipv4(ip, ntohs(port));
}

bool append(std::string& wire, const std::optional<std::string>& record) {
    if (record)
        wire += *record;
    return record.has_value();
}

} // namespace

int media_fmt_compare(const media_fmt& a, const media_fmt& b) {
    if (a.payload_type != NO_PAYLOAD_TYPE && a.payload_type == b.payload_type)
        return 0;
    return a.name == b.name ? 0 : -1;
}

std::string encode_number(std::size_t value, std::size_t size) {
    std::string wire;
    for (; size > 0; --size, value >>= 8)
        wire += static_cast<char>(value);
    return wire;
}

std::optional<std::string> encode_sin(const board::sock_address& address) {
    if (!address.empty() && address.family() != AF_INET)
        return std::nullopt;
    const in_addr_t ip = address.ip();
    const in_port_t port = htons(address.port());
    std::string wire(SIN_SIZE, '\0');
    std::memcpy(wire.data(), &ip, sizeof ip);
    std::memcpy(wire.data() + sizeof ip, &port, sizeof port);
    return wire;
}

std::optional<std::string> encode_media_fmt(const media_fmt& fmt) {
    if (fmt.name.empty())
        return std::nullopt;
    std::string wire = encode_name(fmt.name);
    wire.resize(MEDIA_FMT_SIZE);
    for (const auto& field : fmt_fields)
        wire.replace(field.offset, field.size, encode_number(fmt.*field.member, field.size));
    return wire;
}

std::optional<std::string> encode_channel_info(const channel_info& info) {
    std::string wire =
        encode_number(info.id, 4) + encode_number(info.media_type, 4) + encode_number(info.mode, 1);
    for (const auto address : channel_addresses)
        if (!append(wire, encode_sin(info.*address)))
            return std::nullopt;
    if (info.fmt && !append(wire, encode_media_fmt(*info.fmt)))
        return std::nullopt;
    return wire;
}

std::optional<std::string> encode_device_info(const device_info& device) {
    const auto* type = std::ranges::find(device_types, device.type);
    bool encoded = type != std::end(device_types);
    std::string wire = encode_number(type - device_types + 1, 1) + encode_name(device.name) +
                       encode_number(device.fmts.size(), 1);
    for (const auto& fmt : device.fmts)
        encoded = encoded && append(wire, encode_media_fmt(fmt));
    if (!encoded) {
        LOG_FAILED();
        return std::nullopt;
    }
    return wire;
}

std::optional<std::string> encode_media_gateway_info(const media_gateway_info& info) {
    std::string wire =
        encode_name(info.name) + '\0' + encode_number(info.extra, 1) + encode_number(info.devices.size(), 1);
    for (const auto& device : info.devices)
        if (!append(wire, encode_device_info(device)))
            return std::nullopt;
    return wire;
}

std::optional<std::uint32_t> decode_number(std::string_view& input, std::size_t size) {
    const auto record = take(input, size);
    return record ? std::optional(number_at(*record, 0, size)) : std::nullopt;
}

std::optional<board::sock_address> decode_sin(std::string_view& input) {
    const auto record = take(input, SIN_SIZE);
    return record ? std::optional(sin_of(*record)) : std::nullopt;
}

std::optional<media_fmt> decode_media_fmt(std::string_view& input) {
    const auto record = take(input, MEDIA_FMT_SIZE);
    if (!record)
        return std::nullopt;
    media_fmt fmt{.name = name_at(*record, 0)};
    for (const auto& field : fmt_fields)
        fmt.*field.member = static_cast<int>(number_at(*record, field.offset, field.size));
    return fmt;
}

// Nothing announces the format: whatever follows the head must be one.
std::optional<channel_info> decode_channel_info(std::string_view& input) {
    auto head = take(input, CHANNEL_HEAD_SIZE);
    if (!head)
        return std::nullopt;
    channel_info info{.id = static_cast<int>(number_at(*head, 0, 4)),
                      .media_type = static_cast<int>(number_at(*head, 4, 4)),
                      .mode = static_cast<int>(number_at(*head, 8, 1))};
    head->remove_prefix(9);
    for (const auto address : channel_addresses)
        info.*address = decode_sin(*head).value_or(board::sock_address());
    if (input.empty())
        return info;
    info.fmt = decode_media_fmt(input);
    return info.fmt ? std::optional(info) : std::nullopt;
}

std::optional<device_info> decode_device_info(std::string_view& input) {
    const auto head = take(input, DEVICE_HEAD_SIZE);
    const std::size_t type = head ? number_at(*head, 0, 1) : 0;
    if (!head || type < 1 || type > std::size(device_types))
        return std::nullopt;
    device_info device{.type = std::string(device_types[type - 1]), .name = name_at(*head, 1)};
    const std::size_t announced = number_at(*head, 33, 1);
    while (device.fmts.size() < std::min(announced, MAX_FORMATS)) {
        auto fmt = decode_media_fmt(input);
        if (!fmt)
            return std::nullopt;
        device.fmts.push_back(std::move(*fmt));
    }
    // The next device begins after the formats that are not kept.
    input.remove_prefix(std::min(input.size(), (announced - device.fmts.size()) * MEDIA_FMT_SIZE));
    return device;
}

std::optional<media_gateway_info> decode_media_gateway_info(std::string_view& input) {
    const auto head = take(input, GATEWAY_HEAD_SIZE);
    if (!head)
        return std::nullopt;
    // The high byte of `extra` is also the number of devices.
    media_gateway_info info{.name = name_at(*head, 0), .extra = static_cast<int>(number_at(*head, 33, 2))};
    const std::size_t announced = number_at(*head, 34, 1);
    while (info.devices.size() < std::min(announced, MAX_DEVICES)) {
        auto device = decode_device_info(input);
        if (!device)
            return std::nullopt;
        info.devices.push_back(std::move(*device));
    }
    return info;
}

} // namespace zep
