#pragma once

#include "sms_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Short messages as a module takes and gives them in PDU mode (3GPP TS 23.040, TS 27.005).

namespace ata {

// A decoded SMS-DELIVER. Its texts are UTF-8.
struct sms_received {
    std::uint8_t first_octet = 0;
    std::uint8_t sca_type = 0;
    std::uint8_t pid = 0;
    std::uint8_t dcs = 0;
    std::string sender;    // a number, or a name
    std::string timestamp; // "2024-01-31 23:59:00 +04", the zone in quarters of an hour
    std::string text;
};

// An SMS-SUBMIT behind an empty service-centre address. None when `number` is not 1 to 20 digits with an
// optional '+' before them, or when the text is empty or not UTF-8.
std::optional<octets> pdu_encode(const user_data& text, std::string_view number);
std::optional<octets> pdu_encode(std::string_view utf8_text, std::string_view number);

// Decodes a line of hexadecimal digits as far as it goes; the fields beyond its end stay empty.
sms_received pdu_decode_to_utf8(std::string_view line);

// Between octets and their hexadecimal text. Reading stops at the first other character.
octets pdu_strtoul(std::string_view hex);
std::string pdu_to_hex(octet_view pdupacket);

} // namespace ata
