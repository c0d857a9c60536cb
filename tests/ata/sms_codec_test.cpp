#include "ata/pdu.h"

#include <gtest/gtest.h>

namespace ata {
namespace {

std::string repeated(std::string_view text, int count) {
    std::string all;
    while (count-- > 0)
        all += text;
    return all;
}

std::string submit(std::string_view text, std::string_view number) {
    const auto pdu = pdu_encode(text, number);
    return pdu ? pdu_to_hex(*pdu) : "refused";
}

// An SMS-DELIVER of 2024-01-31 23:59:07, five and a half hours west. `data` begins with TP-UDL.
std::string deliver(const std::string& address, const std::string& dcs, const std::string& data,
                    const std::string& first_octet = "04") {
    return "0791447758100650" + first_octet + address + "00" + dcs + "4210133295702A" + data + "\r";
}

const std::string some_sender = "0481"
                                "2143";

TEST(pdu, submits_ucs2_with_the_type_of_its_number) {
    EXPECT_EQ(submit("abc", "+123456789"), "001100099121436587F900080006006100620063");
    EXPECT_EQ(submit("éก€😀", "0123"), "00110004A110320008000A00E90E0120ACD83DDE00");
}

TEST(pdu, cuts_a_text_at_70_units_but_never_inside_a_pair) {
    const std::string head = "00110001A1F1000800";
    EXPECT_EQ(submit(repeated("a", 80), "1"), head + "8C" + repeated("0061", 70));
    EXPECT_EQ(submit(repeated("a", 68) + "😀", "1"), head + "8C" + repeated("0061", 68) + "D83DDE00");
    EXPECT_EQ(submit(repeated("a", 69) + "😀b", "1"), head + "8A" + repeated("0061", 69));
}

TEST(pdu, refuses_what_it_cannot_send_as_written) {
    for (const char* text : {"", "a\x80", "a\xC3", "\xC3(", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80",
                             "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_EQ(submit(text, "1"), "refused") << testing::PrintToString(text);
    for (const char* number : {"", "+", "12a", "1 2", "++1", "1+", "123456789012345678901"})
        EXPECT_EQ(submit("a", number), "refused") << number;
    EXPECT_NE(submit("a", "+12345678901234567890"), "refused");
}

TEST(pdu, packs_septets_and_counts_them) {
    const auto packed = [](std::string_view text) {
        return pdu_to_hex(pdu_encode(asciitobit7(text).value(), "1").value());
    };
    EXPECT_EQ(packed("hellohello"), "00110001A1F10000000AE8329BFD4697D9EC37");
    EXPECT_EQ(packed("@ "), "00110001A1F1000000020010");
    EXPECT_EQ(packed("я"), "00110001A1F100080002044F");
}

TEST(pdu, decodes_every_field) {
    const sms_received sms = pdu_decode_to_utf8(deliver("0B917238880900F1", "00", "0AE8329BFD4697D9EC37"));
    EXPECT_EQ(sms.sca_type, 0x91);
    EXPECT_EQ(sms.first_octet, 0x04);
    EXPECT_EQ(sms.sender, "+27838890001");
    EXPECT_EQ(sms.timestamp, "2024-01-31 23:59:07 -22");
    EXPECT_EQ(sms.text, "hellohello");
}

TEST(pdu, decodes_senders_of_every_type) {
    const std::pair<const char*, const char*> cases[] = {
        {"038121F3", "123"},
        {"04A12143", "1234"},
        {"09D0E8329BFD06", "hello"},
        {"0DD031D98C56B3DD00", "1234567"},
        {"0ED031D98C56B3DD00", "1234567"},
        {"0ED031D98C56B3DD70", "12345678"},
        {"0081", ""},
    };
    for (const auto& [address, sender] : cases) {
        const sms_received sms = pdu_decode_to_utf8(deliver(address, "00", "0161"));
        EXPECT_EQ(sms.sender, sender);
        EXPECT_EQ(sms.text, "a") << address;
    }
}

TEST(pdu, decodes_the_text_by_its_alphabet_and_skips_a_header) {
    const struct {
        const char *first_octet, *dcs, *data, *text;
    } cases[] = {
        {"04", "00", "03808800", "@_$"},
        {"04", "00", "029B32", "€"},
        {"04", "00", "0731D98C56B3DD00", "1234567"},
        {"04", "F1", "0161", "a"},
        {"04", "C8", "0161", "a"},
        {"04", "18", "02044F", "я"},
        {"04", "E0", "02044F", "я"},
        {"04", "08", "08D83DDE00D83D0061", "😀\uFFFDa"},
        {"04", "04", "0468690021", "hi"},
        {"04", "F5", "026869", "hi"},
        {"44", "00", "09050003070201D069", "hi"},
        {"44", "08", "08050003070201044F", "я"},
        {"44", "04",
         "08050003070201"
         "6869",
         "hi"},
        // Lengths that promise more than there is.
        {"04", "00", "FF61", "a"},
        {"04", "08", "FF044F04", "я"},
        {"44", "00", "05FF00", ""},
        {"44", "08", "04FF000061", ""},
    };
    for (const auto& [first_octet, dcs, data, text] : cases)
        EXPECT_EQ(pdu_decode_to_utf8(deliver(some_sender, dcs, data, first_octet)).text, text) << data;
}

TEST(pdu, a_line_cut_anywhere_gives_a_beginning_of_its_text) {
    const std::string line = deliver(some_sender, "00", "0AE8329BFD4697D9EC37");
    for (std::size_t size = 0; size < line.size(); size += 2)
        EXPECT_TRUE(
            std::string_view("hellohello").starts_with(pdu_decode_to_utf8(line.substr(0, size)).text));
    EXPECT_EQ(pdu_decode_to_utf8("FF0102").sender, "");
}

} // namespace
} // namespace ata
