#include "pdu.h"

#include "board/format.h"
#include "board/text.h"

#include <algorithm>
#include <charconv>

namespace ata {
namespace {

constexpr std::uint8_t stored_service_centre = 0x00;
constexpr std::uint8_t submit_with_relative_validity = 0x11;
constexpr std::uint8_t reference_left_to_module = 0x00;
constexpr std::uint8_t plain_pid = 0x00;
constexpr std::uint8_t valid_five_minutes = 0x00;
constexpr std::uint8_t dcs_bit7 = 0x00;
constexpr std::uint8_t dcs_ucs2 = 0x08;
constexpr std::uint8_t header_indicator = 0x40; // TP-UDHI in the first octet
constexpr std::size_t timestamp_size = 7;

// Addresses, TS 23.040 9.1.2.5.
constexpr std::uint8_t international_address = 0x91;
constexpr std::uint8_t national_address = 0xA1;
constexpr std::uint8_t alphanumeric_address = 0xD0;
constexpr std::uint8_t type_of_number_bits = 0x70;
constexpr std::uint8_t filler = 0xF;
constexpr std::size_t max_address_digits = 20;

// Hands out the fields of a PDU in order, and less than asked for at its end.
class pdu_reader {
public:
    explicit pdu_reader(octet_view pdu) : rest_(pdu) {}

    octet_view take(std::size_t count) {
        const octet_view field = rest_.first(std::min(count, rest_.size()));
        rest_ = rest_.subspan(field.size());
        return field;
    }
    std::uint8_t octet() { return rest_.empty() ? 0 : take(1).front(); }

private:
    octet_view rest_;
};

void pdu_encode_number(octets& pdupacket, std::string_view digits) {
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int second = i + 1 < digits.size() ? digits[i + 1] - '0' : filler;
        pdupacket.push_back(static_cast<std::uint8_t>(second << 4 | (digits[i] - '0')));
    }
}

constexpr bool same_type_of_number(std::uint8_t a, std::uint8_t b) {
    return (a & type_of_number_bits) == (b & type_of_number_bits);
}

std::string pdu_decode_name(octet_view address, std::size_t semi_octets) {
    std::size_t septets = semi_octets * 4 / 7;
    // Some senders count whole octets. Seven characters then leave seven zero bits, which are no '@'.
    if (septets == 8 && address.size() == 7 && address.back() >> 1 == 0)
        --septets;
    return bit7toascii(address, 0, septets);
}

std::string pdu_decode_number(pdu_reader& reader) {
    const std::size_t semi_octets = reader.octet();
    const std::uint8_t type = reader.octet();
    const octet_view address = reader.take((semi_octets + 1) / 2);
    if (same_type_of_number(type, alphanumeric_address))
        return pdu_decode_name(address, semi_octets);

    std::string number = same_type_of_number(type, international_address) ? "+" : "";
    for (const std::uint8_t pair : address)
        number += board::strformat("%x%x", pair & 0xF, pair >> 4);
    if (number.ends_with('f'))
        number.pop_back();
    return number;
}

// TS 23.040 9.2.3.11: pairs of decimal digits, the low half first. Bit 3 of the zone is its sign.
std::string pdu_decode_timestamp(octet_view stamp) {
    if (stamp.size() < timestamp_size)
        return {};
    const auto digits = [&](std::size_t i) { return (stamp[i] << 4 | stamp[i] >> 4) & 0xFF; };
    return board::strformat("20%02x-%02x-%02x %02x:%02x:%02x %c%02x", digits(0), digits(1), digits(2),
                            digits(3), digits(4), digits(5), digits(6) & 0x80 ? '-' : '+', digits(6) & 0x7F);
}

enum class alphabet { bit7, bit8, ucs2 };

// TS 23.038 clause 4. Reserved codings count as the default alphabet.
alphabet alphabet_of(std::uint8_t dcs) {
    constexpr alphabet general[] = {alphabet::bit7, alphabet::bit8, alphabet::ucs2, alphabet::bit7};
    const int group = dcs >> 4;
    if (group < 0x8)
        return general[dcs >> 2 & 3];
    if (group == 0xE)
        return alphabet::ucs2;
    return group == 0xF && (dcs & 0x04) ? alphabet::bit8 : alphabet::bit7;
}

std::string pdu_decode_text(pdu_reader& reader, const sms_received& sms) {
    const std::size_t length = reader.octet();
    const octet_view data = reader.take(length);
    const bool has_header = (sms.first_octet & header_indicator) && !data.empty();
    const std::size_t header_size = has_header ? std::min<std::size_t>(1 + data.front(), data.size()) : 0;

    const alphabet used = alphabet_of(sms.dcs);
    // Here the length counts septets, and the text begins at the first whole one after the header.
    if (used == alphabet::bit7)
        return bit7toascii(data, (header_size * 8 + 6) / 7, length);

    const octet_view body = data.subspan(header_size);
    if (used == alphabet::ucs2)
        return ucs2toutf8(body);
    return {body.begin(), std::ranges::find(body, 0)};
}

} // namespace

std::optional<octets> pdu_encode(const user_data& text, std::string_view number) {
    const bool international = board::consume_prefix(number, "+");
    if (text.length == 0 || !board::is_decimal(number) || number.size() > max_address_digits)
        return std::nullopt;

    octets pdupacket = {stored_service_centre, submit_with_relative_validity, reference_left_to_module,
                        static_cast<std::uint8_t>(number.size()),
                        international ? international_address : national_address};
    pdu_encode_number(pdupacket, number);
    pdupacket.push_back(plain_pid);
    pdupacket.push_back(text.coding == sms_coding::bit7 ? dcs_bit7 : dcs_ucs2);
    pdupacket.push_back(valid_five_minutes);
    pdupacket.push_back(static_cast<std::uint8_t>(text.length));
    pdupacket.insert(pdupacket.end(), text.data.begin(), text.data.end());
    return pdupacket;
}

std::optional<octets> pdu_encode(std::string_view utf8_text, std::string_view number) {
    const auto text = utf8toucs2(utf8_text);
    return text ? pdu_encode(*text, number) : std::nullopt;
}

sms_received pdu_decode_to_utf8(std::string_view line) {
    const octets pdu = pdu_strtoul(line);
    pdu_reader reader(pdu);
    sms_received sms;

    const octet_view service_centre = reader.take(reader.octet());
    sms.sca_type = pdu_reader(service_centre).octet();
    sms.first_octet = reader.octet();
    sms.sender = pdu_decode_number(reader);
    sms.pid = reader.octet();
    sms.dcs = reader.octet();
    sms.timestamp = pdu_decode_timestamp(reader.take(timestamp_size));
    sms.text = pdu_decode_text(reader, sms);
    return sms;
}

octets pdu_strtoul(std::string_view hex) {
    hex = hex.substr(0, hex.find_first_not_of("0123456789ABCDEFabcdef"));
    octets pdu((hex.size() + 1) / 2);
    for (std::size_t i = 0; i < pdu.size(); ++i) {
        const std::string_view pair = hex.substr(2 * i, 2);
        std::from_chars(pair.data(), pair.data() + pair.size(), pdu[i], 16);
    }
    return pdu;
}

std::string pdu_to_hex(octet_view pdupacket) {
    std::string hex;
    for (const std::uint8_t octet : pdupacket)
        hex += board::strformat("%02X", octet);
    return hex;
}

} // namespace ata
