#pragma once

#include "voscrypt.h"

#include <optional>
#include <string>

// Some softswitches accept SIP only in disguise. These two steps apply whichever of the seven ciphers the
// options have switched on to a whole datagram. None of the seven makes the traffic secure.

namespace zep {

// The bytes to send. What the cipher cannot take (under vos, anything but the SIP of a known identity) goes
// out as it is.
std::string encipher_datagram(std::string datagram, const vos_passwd_lookup& passwd_by_id);

// The plain text of a received datagram. One that is no frame of the cipher comes back as it is; none means
// that it is to be dropped.
std::optional<std::string> decipher_datagram(std::string datagram, const vos_passwd_lookup& passwd_by_id);

} // namespace zep
