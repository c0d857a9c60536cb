#include "sms_codec.h"

#include "sms_alphabet.h"

#include "board/bytes.h"
#include "board/format.h"
#include "board/text.h"

#include <algorithm>

namespace sim {
namespace {

using board::strformat;

// TS 23.040 9.2.3: the first octet.
constexpr unsigned message_type_mask = 0x03;
constexpr unsigned type_submit = 0x01;
constexpr unsigned no_more_messages = 0x04;
constexpr unsigned has_header = 0x40;
constexpr std::size_t validity_octets[] = {0, 7, 1, 7};

// TS 23.040 9.1.2.5
constexpr unsigned unknown_number = 0x81;
constexpr unsigned international_number = 0x91;
constexpr unsigned alphanumeric_name = 0xD0;
constexpr std::size_t longest_number = 20;
constexpr std::size_t longest_name = 11;
constexpr std::string_view semi_octet_digits = "0123456789*#abc";

// TS 23.038 4: the alphabet's bits of the data coding scheme.
constexpr unsigned alphabet_mask = 0x0C;
constexpr unsigned default_alphabet = 0x00;
constexpr unsigned ucs2 = 0x08;

constexpr std::size_t user_data_octets = 140;
constexpr std::size_t concatenation_header_octets = 6;
constexpr std::size_t most_parts = 255;
constexpr std::string_view service_centre = "07915155000000F0"; // +15550000000

constexpr std::size_t septets_to_hold(std::size_t octets) {
    return (8 * octets + 6) / 7;
}

std::string hex_of(std::string_view octets) {
    std::string hex;
    for (const char octet : octets)
        hex += strformat("%02X", static_cast<std::uint8_t>(octet));
    return hex;
}

// Digits in pairs, the first of each in the low half (TS 23.040 9.1.2.3).
std::string swap_pairs(std::string digits) {
    if (digits.size() % 2 != 0)
        digits += 'F';
    for (std::size_t i = 0; i < digits.size(); i += 2)
        std::swap(digits[i], digits[i + 1]);
    return digits;
}

// Reads a PDU octet by octet. What lies beyond its end reads as zeros and spoils the reader.
class pdu_reader {
public:
    explicit pdu_reader(std::string_view hex)
        : rest_(hex), sound_(hex.find_first_not_of("0123456789ABCDEFabcdef") == hex.npos) {}

    unsigned octet() {
        const std::string_view digits = rest_.substr(0, 2);
        rest_.remove_prefix(digits.size());
        sound_ = sound_ && digits.size() == 2;
        return sound_ ? board::to_int(digits, 16) : 0;
    }
    std::string octets(std::size_t count) {
        std::string taken(count, 0);
        std::generate(taken.begin(), taken.end(), [this] { return static_cast<char>(octet()); });
        return taken;
    }
    std::size_t octets_left() const { return rest_.size() / 2; }
    bool ended_well() const { return sound_ && rest_.empty(); }

private:
    std::string_view rest_;
    bool sound_;
};

std::optional<std::string> read_number(pdu_reader& pdu) {
    const std::size_t length = pdu.octet();
    std::string number = pdu.octet() == international_number ? "+" : "";
    for (const char digit : swap_pairs(hex_of(pdu.octets((length + 1) / 2))).substr(0, length)) {
        if (digit == 'F')
            return std::nullopt;
        number += semi_octet_digits[board::to_int({&digit, 1}, 16)];
    }
    return length > 0 && length <= longest_number ? std::optional(number) : std::nullopt;
}

std::optional<std::string> read_text(pdu_reader& pdu, unsigned alphabet, bool skip_header) {
    const std::size_t length = pdu.octet();
    const std::string data = pdu.octets(alphabet == default_alphabet ? (7 * length + 7) / 8 : length);
    const std::size_t header = skip_header ? static_cast<std::uint8_t>(data[0]) + 1 : 0;
    const std::size_t start = alphabet == default_alphabet ? septets_to_hold(header) : header;
    if (data.size() > user_data_octets || start > length)
        return std::nullopt;
    if (alphabet == default_alphabet)
        return utf16_to_utf8(from_septets(unpack_septets(data).substr(start, length - start)));
    if (alphabet != ucs2 || (length - start) % 2 != 0)
        return std::nullopt;
    std::u16string units;
    for (std::size_t at = start; at < length; at += 2)
        units += static_cast<char16_t>(board::read_be16(data, at));
    return utf16_to_utf8(units);
}

std::optional<std::string> address_field(std::string_view sender) {
    std::string_view digits = sender;
    const unsigned type = board::consume_prefix(digits, "+") ? international_number : unknown_number;
    if (digits.size() <= longest_number && std::all_of(digits.begin(), digits.end(), board::is_digit))
        return strformat("%02X%02X%s", digits.size(), type, swap_pairs(std::string(digits)));
    const auto name = utf8_to_utf16(sender);
    const auto septets = name ? to_septets(*name) : std::nullopt;
    if (!septets || septets->size() > longest_name)
        return std::nullopt;
    return strformat("%02X%02X%s", (7 * septets->size() + 3) / 4, alphanumeric_name,
                     hex_of(pack_septets(*septets)));
}

// TS 23.040 9.2.3.11, in UTC.
std::string time_stamp_field(std::time_t time) {
    std::tm t{};
    ::gmtime_r(&time, &t);
    return swap_pairs(strformat("%02d%02d%02d%02d%02d%02d00", t.tm_year % 100, t.tm_mon + 1, t.tm_mday,
                                t.tm_hour, t.tm_min, t.tm_sec));
}

// Cuts a text that exceeds one message into parts, never after the first unit of a pair.
template <class Text, class Predicate>
std::vector<Text> parts_of(Text text, std::size_t unit_bits, Predicate opens_pair) {
    if (text.size() * unit_bits <= 8 * user_data_octets)
        return {text};
    const std::size_t room = 8 * (user_data_octets - concatenation_header_octets) / unit_bits;
    std::vector<Text> parts;
    for (; !text.empty(); text.erase(0, parts.back().size()))
        parts.push_back(text.substr(0, text.size() > room && opens_pair(text[room - 1]) ? room - 1 : room));
    return parts;
}

// The length and the user data. Septets begin at the first septet boundary after the header.
std::string user_data_fields(const std::string& header, const std::string& part) {
    const std::string septets = std::string(septets_to_hold(header.size()), 0) + part;
    return strformat("%02X%s", septets.size(),
                     hex_of(pack_septets(septets).replace(0, header.size(), header)));
}

std::string user_data_fields(const std::string& header, const std::u16string& part) {
    std::string fields = strformat("%02X%s", header.size() + 2 * part.size(), hex_of(header));
    for (const char16_t unit : part)
        fields += strformat("%04X", unit);
    return fields;
}

// TS 23.040 9.2.3.24.1
std::string concatenation_header(std::uint8_t reference, std::size_t count, std::size_t number) {
    return {5, 0, 3, static_cast<char>(reference), static_cast<char>(count), static_cast<char>(number)};
}

} // namespace

std::size_t tpdu_length(std::string_view pdu) {
    pdu_reader reader(pdu);
    reader.octets(reader.octet());
    return reader.octets_left();
}

// TS 23.040 9.2.2.2
std::optional<sms> decode_submit(std::string_view pdu) {
    pdu_reader reader(pdu);
    reader.octets(reader.octet()); // service centre
    const unsigned first = reader.octet();
    reader.octet(); // message reference
    const auto number = read_number(reader);
    reader.octet(); // protocol identifier
    const unsigned alphabet = reader.octet() & alphabet_mask;
    reader.octets(validity_octets[first >> 3 & 3]);
    const auto text = read_text(reader, alphabet, (first & has_header) != 0);
    if ((first & message_type_mask) != type_submit || !number || !text || !reader.ended_well())
        return std::nullopt;
    return sms{*number, *text};
}

// TS 23.040 9.2.2.1
std::vector<std::string> encode_deliver(const sms& message, std::uint8_t reference, std::time_t sent) {
    const auto sender = address_field(message.number);
    const auto units = utf8_to_utf16(message.text);
    if (!sender || !units)
        return {};
    const auto encode = [&](const auto& parts, unsigned alphabet) {
        std::vector<std::string> pdus;
        const bool several = parts.size() > 1;
        for (const auto& part : parts) {
            const auto header = several ? concatenation_header(reference, parts.size(), pdus.size() + 1) : "";
            pdus.push_back(strformat("%s%02X%s00%02X%s%s", service_centre,
                                     no_more_messages | (several ? has_header : 0), *sender, alphabet,
                                     time_stamp_field(sent), user_data_fields(header, part)));
        }
        return pdus.size() <= most_parts ? pdus : std::vector<std::string>();
    };
    if (const auto septets = to_septets(*units))
        return encode(parts_of(*septets, 7, [](char septet) { return septet == escape_septet; }),
                      default_alphabet);
    return encode(parts_of(*units, 16, is_high_surrogate), ucs2);
}

} // namespace sim
