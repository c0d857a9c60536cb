/*
 * Computes MD5 digests with the functions of <md5.h> and writes raw digests as hexadecimal text.
 */
#include "md5.h"

#include "board/format.h"

#include <md5.h>

namespace zep {

std::string MD5(std::string_view data) {
    MD5_CTX context;
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    MD5Final(digest, &context);
    return {std::begin(digest), std::end(digest)};
}

std::string CvtHex(std::string_view digest) {
    std::string text;
    // The cast to unsigned keeps a byte such as 0xe9 from being sign-extended, so it gives "e9".
    for (const char byte : digest)
        text += board::strformat("%02x", static_cast<std::uint8_t>(byte));
    return text;
}

} // namespace zep
