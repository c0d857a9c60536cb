#pragma once

#include <string>
#include <string_view>

// The arithmetic of digest authentication (RFC 2617, 3.2.2). Results are hash texts.

namespace zep {

std::string DigestCalcHA1(std::string_view algorithm, std::string_view user, std::string_view realm,
                          std::string_view password, std::string_view nonce, std::string_view cnonce);

std::string DigestCalcResponse(std::string_view ha1, std::string_view nonce, std::string_view nonce_count,
                               std::string_view cnonce, std::string_view qop, std::string_view method,
                               std::string_view digest_uri, std::string_view entity_hash);

// What stands between the first two double quotes; the whole text when it has none.
std::string_view unq(std::string_view text);

} // namespace zep
