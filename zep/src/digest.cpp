#include "digest.h"

#include "md5.h"

#include "board/format.h"
#include "board/text.h"

namespace zep {

using board::iequals;
using board::strformat;

std::string DigestCalcHA1(std::string_view algorithm, std::string_view user, std::string_view realm,
                          std::string_view password, std::string_view nonce, std::string_view cnonce) {
    std::string digest = MD5(strformat("%s:%s:%s", user, realm, password));
    // The raw digest, not its hash text: servers follow the sample code of RFC 2617, section 5, in this.
    if (iequals(algorithm, "md5-sess"))
        digest = MD5(digest + strformat(":%s:%s", nonce, cnonce));
    return CvtHex(digest);
}

std::string DigestCalcResponse(std::string_view ha1, std::string_view nonce, std::string_view nonce_count,
                               std::string_view cnonce, std::string_view qop, std::string_view method,
                               std::string_view digest_uri, std::string_view entity_hash) {
    std::string a2 = strformat("%s:%s", method, digest_uri);
    if (iequals(qop, "auth-int"))
        a2 += strformat(":%s", entity_hash);
    const std::string protection = qop.empty() ? "" : strformat("%s:%s:%s:", nonce_count, cnonce, qop);
    return CvtHex(MD5(strformat("%s:%s:%s%s", ha1, nonce, protection, CvtHex(MD5(a2)))));
}

std::string_view unq(std::string_view text) {
    const auto quoted = board::cut(text, '"').tail;
    return quoted ? board::cut(*quoted, '"').head : text;
}

} // namespace zep
