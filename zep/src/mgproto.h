#pragma once

#include "board/net.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The records that the agent and the media daemon exchange, and their wire forms. Integers travel low byte
// first; addresses and ports keep network order.

namespace zep {

// The first byte of a request. The reply to one that succeeded begins with the next higher code.
enum mg_command : std::uint8_t {
    MG_CMD_GET_INFO = 1,
    MG_CMD_OPEN_CHANNEL = 3,
    MG_CMD_SET_CHANNEL_INFO = 5,
    MG_CMD_SET_CHANNEL_ENABLE = 7,
    MG_CMD_CLOSE_CHANNEL = 9,
    MG_CMD_SEND_EVENT = 13,
    MG_CMD_SET_SESSION_ATTR = 15,
};

constexpr int MG_MEDIA_AUDIO = 1;
constexpr int MG_MODE_SEND_RECEIVE = 3;

// A codec. The formats "rfc2833" and "t38fax" carry their own parameters in the same fields.
struct media_fmt {
    std::string name;
    int payload_type = 0;
    int bit_rate = 0;
    int clock_rate = 0;
    int bytes_per_frame = 0;
    int samples_per_frame = 0;
    int frames_per_packet = 0;
    int ms_per_frame = 0;
};

// An address that is not given is empty.
struct channel_info {
    int id = 0;
    int media_type = 0;
    int mode = 0;
    board::sock_address local_rtp;
    board::sock_address local_rtcp;
    board::sock_address remote_rtp;
    board::sock_address remote_rtcp;
    std::optional<media_fmt> fmt;
};

struct device_info {
    std::string type; // "audio", "video", "input" or "data"
    std::string name;
    std::vector<media_fmt> fmts;
};

// How the daemon describes itself.
struct media_gateway_info {
    std::string name;
    int extra = 0;
    std::vector<device_info> devices;
};

// 0 for the same codec, by payload type or else by name; otherwise -1.
int media_fmt_compare(const media_fmt& a, const media_fmt& b);

// The low `size` bytes of a number.
std::string encode_number(std::size_t value, std::size_t size);

// An encoder gives none for what has no wire form: an address that is not IPv4, a format without a name, a
// device of an unknown type.
std::optional<std::string> encode_sin(const board::sock_address& address);
std::optional<std::string> encode_media_fmt(const media_fmt& fmt);
std::optional<std::string> encode_channel_info(const channel_info& info);
std::optional<std::string> encode_device_info(const device_info& device);
std::optional<std::string> encode_media_gateway_info(const media_gateway_info& info);

// A decoder takes its record off the front of `input`, and gives none when it is malformed or cut short.
// At most 16 devices are kept, and 16 formats of each.
std::optional<std::uint32_t> decode_number(std::string_view& input, std::size_t size);
std::optional<board::sock_address> decode_sin(std::string_view& input);
std::optional<media_fmt> decode_media_fmt(std::string_view& input);
std::optional<channel_info> decode_channel_info(std::string_view& input);
std::optional<device_info> decode_device_info(std::string_view& input);
std::optional<media_gateway_info> decode_media_gateway_info(std::string_view& input);

} // namespace zep
