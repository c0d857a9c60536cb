#pragma once

#include <string>
#include <string_view>

namespace zep {

// The 16 raw bytes of the MD5 digest (RFC 1321).
std::string MD5(std::string_view data);

// A digest as its hash text: two lower-case hexadecimal digits for each byte.
std::string CvtHex(std::string_view digest);

} // namespace zep
