#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The network's half of SMS (3GPP TS 23.038 and 23.040): it reads what a module submits and writes what a
// module is delivered. A PDU is hexadecimal text that begins with the service centre's address.

namespace sim {

struct sms {
    std::string number; // the other party: digits after an optional '+', or a sender's name
    std::string text;   // UTF-8

    bool operator==(const sms&) const = default;
};

// The octets after the service centre's address, which is what +CMGS and +CMT count.
std::size_t tpdu_length(std::string_view pdu);

// None unless the PDU is a whole SMS-SUBMIT with a text, and nothing more.
std::optional<sms> decode_submit(std::string_view pdu);

// SMS-DELIVER in the default alphabet where that has the characters, else in UCS-2. A long text becomes
// several, joined by `reference`. None when the number or the text cannot be sent.
std::vector<std::string> encode_deliver(const sms& message, std::uint8_t reference, std::time_t sent);

} // namespace sim
