/*
 * Checks the datagram ciphers in both directions against known pairs of plain and wire text,
 * published vectors and damaged frames. A test selects a cipher by a pointer to its switch in the
 * global options, and the fixture's use sets that switch and the keys before anything goes through
 * encipher_datagram or decipher_datagram. Tests that need just one valid frame borrow the cipher's
 * first row from the included table. Since the options are shared by the whole process, the
 * fixture clears them when a test ends.
 */
#include "zep/src/ecm_crypt.h"
#include "zep/src/et263_encrypt.h"
#include "zep/src/fast_crypt.h"
#include "zep/src/md5.h"
#include "zep/src/options.h"
#include "zep/src/rc4.h"
#include "zep/src/sip_cipher.h"

#include "board/bytes.h"
#include "board/syscfg.h"
#include "tests/support/moved_clock.h"

#include <gmock/gmock.h>

namespace zep {
namespace {

using namespace std::literals;

using cipher_switch = bool option_values::*;

struct known_answer {
    cipher_switch cipher;
    std::string_view key;
    std::string_view plain;
    std::string_view wire;
};

constexpr known_answer known_answers[] = {
#include "cipher_vectors.inc"
};

const known_answer& first_answer_of(cipher_switch cipher) {
    // The result of find_if is dereferenced unchecked, so a cipher asked for here must have a row
    // in the table.
    return *std::find_if(std::begin(known_answers), std::end(known_answers),
                         [cipher](const known_answer& answer) { return answer.cipher == cipher; });
}

std::optional<std::string> passwd_by_id(std::string_view id) {
    if (id != "100" && id != "2000")
        return std::nullopt;
    return "password of " + std::string(id);
}

std::string sent(std::string_view plain) {
    return encipher_datagram(std::string(plain), passwd_by_id);
}

std::optional<std::string> received(std::string_view wire) {
    return decipher_datagram(std::string(wire), passwd_by_id);
}

class cipher : public testing::Test {
protected:
    ~cipher() override { options = {}; }

    static void use(cipher_switch which, std::string_view key = "") {
        options = {};
        // The other switches were cleared just before, so this cipher is the only one enabled
        // until a test turns on more.
        options.*which = true;
        options.gs_rc4_key = key;
        board::setsyscfg("FAST_CRYPT_KEY", key);
        board::setsyscfg("ECM_CRYPT_KEY", key);
        // The keys are stored before the two init calls, so that whatever these read is the key of
        // this row and not of the one before.
        fast_crypt_init();
        ecm_crypt_init();
    }

    test::moved_clock clock;
};

TEST_F(cipher, agrees_with_an_independent_script_in_both_directions) {
    for (const known_answer& answer : known_answers) {
        SCOPED_TRACE(&answer - known_answers);
        use(answer.cipher, answer.key);
        EXPECT_EQ(sent(answer.plain), answer.wire);
        EXPECT_EQ(received(answer.wire), answer.plain);
    }
}

TEST_F(cipher, primitives_give_their_published_vectors) {
    // RFC 6229, the 40-bit key, at offsets 0 and 4096.
    std::string stream(4112, '\0');
    // Enciphering zeros leaves the bare key stream in the buffer. Its 4112 bytes are 4096 plus the
    // 16 that are compared at that offset.
    rc4_crypt_afresh("\x01\x02\x03\x04\x05", stream);
    EXPECT_EQ(CvtHex(stream.substr(0, 16)), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(CvtHex(stream.substr(4096)), "ff25b58995996707e51fbdf08b34d875");

    // XTEA with its usual 32 cycles.
    EXPECT_EQ(encipher_new({0x41424344, 0x45464748}, {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, 32),
              (fast_block{0x497DF3D0, 0x72612CB5}));

    // RFC 1321.
    EXPECT_EQ(CvtHex(MD5("abc")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(cipher, et263_reorders_whole_pairs_of_units_within_its_depth) {
    // Type 1 moves units of two letters: at depth 6 only ab and cd make a whole pair of units,
    // which gives cdab, and ef stays. Type 2 moves single letters, so depth 5 turns abcd into
    // dcba. The ninth letter has no partner and keeps its place.
    const struct {
        int type, depth;
        std::string_view wire;
    } cases[] = {
        {1, 40, "ghefcdabi"}, {2, 40, "hgfedcbai"}, {3, 40, "cdabghefi"}, {4, 40, "badcfehgi"},
        {9, 40, "ghefcdabi"}, {1, 6, "cdabefghi"},  {2, 5, "dcbaefghi"},  {1, 3, "abcdefghi"},
        {4, 1, "abcdefghi"},  {2, -8, "abcdefghi"},
    };
    use(&option_values::gi_et263_crypt);
    for (const auto& [type, depth, wire] : cases) {
        options.gi_et263_crypt_t = type;
        options.gi_et263_crypt_l = depth;
        EXPECT_EQ(sent("abcdefghi"), wire);
        EXPECT_EQ(received(wire), "abcdefghi");
    }
}

TEST_F(cipher, sending_and_receiving_each_take_the_first_enabled_of_their_own_order) {
    const known_answer& rc4 = first_answer_of(&option_values::gi_rc4_crypt);
    const known_answer& vos = first_answer_of(&option_values::gi_vos_crypt);
    use(rc4.cipher);
    options.gi_vos_crypt = true;
    // With both switches on, sending picks rc4 while receiving picks vos, so the two orders
    // differ.
    EXPECT_EQ(sent(rc4.plain), rc4.wire);
    EXPECT_EQ(received(vos.wire), vos.plain);

    // Two bytes are too few for fast, which leaves them to the next.
    options.gi_fast_crypt = true;
    // RC4 works byte by byte, so the first two plain bytes give the first two wire bytes.
    EXPECT_EQ(sent(rc4.plain.substr(0, 2)), rc4.wire.substr(0, 2));
}

TEST_F(cipher, fast_takes_a_short_datagram_as_plain_and_drops_broken_blocks) {
    use(&option_values::gi_fast_crypt);
    EXPECT_EQ(received("7 bytes"), "7 bytes");
    // Nine bytes are more than one block of eight but not a whole number of blocks, so nothing is
    // delivered.
    EXPECT_EQ(received("nine byte"), std::nullopt);

    std::string blanks(8, ' ');
    fast_encrypt(blanks);
    // Blanks at the end count as padding; a block of nothing else gives an empty text, which
    // differs from a dropped datagram.
    EXPECT_EQ(received(blanks), "");
}

TEST_F(cipher, a_frame_of_the_wrong_length_stays_as_received) {
    for (const auto which :
         {&option_values::gi_vos_crypt, &option_values::gi_avs_crypt, &option_values::gi_n2c_crypt}) {
        use(which);
        const std::string too_long = std::string(first_answer_of(which).wire) + 'x';
        for (std::size_t size = 0; size <= too_long.size(); ++size) {
            // This size is the length of the valid frame, the one that would be deciphered.
            if (size == too_long.size() - 1)
                continue;
            EXPECT_EQ(received(too_long.substr(0, size)), too_long.substr(0, size));
        }
    }
}

TEST_F(cipher, vos_leaves_alone_what_names_no_identity_of_ours) {
    use(&option_values::gi_vos_crypt);
    // No room for an identifier; one longer than the frame; an empty one; an unknown one.
    for (const std::string& rest : {""s, "\0"s, "\0\377100"s, "\0\0text"s, "\0\003999text"s}) {
        // The two bytes before the rest hold its true length, so only the identifier inside is at
        // fault: \377 announces 255 characters where three follow, and passwd_by_id knows no 999.
        const std::string frame = "KS\0\0\0\1"s + board::be16(rest.size()) + rest;
        EXPECT_EQ(received(frame), frame);
    }
    EXPECT_EQ(sent("\r\n\0"sv), "\r\n\0"sv);
}

TEST_F(cipher, the_largest_datagram_comes_through_each) {
    std::string largest(first_answer_of(&option_values::gi_vos_crypt).plain);
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header. The text begins with the vos row, so that vos finds an identity in it.
    largest.resize(65507, 'x');
    for (const known_answer& answer : known_answers) {
        use(answer.cipher);
        const std::string wire = sent(largest);
        // Comparing the wire with the plain text shows that a cipher was at work, as a round trip
        // would also succeed if neither direction did anything. EXPECT_TRUE keeps a failure from
        // printing 64 KB.
        EXPECT_TRUE(wire != largest && received(wire) == largest) << &answer - known_answers;
    }
}

} // namespace
} // namespace zep
