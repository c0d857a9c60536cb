#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The vos cipher: RC4 under the password of one of our identities, which a header in front of it names.

namespace zep {

// The password of the identity whose dial digits are `id`. The accounts belong to call control, which
// passes its get_vos_passwd_by_id.
using vos_passwd_lookup = std::function<std::optional<std::string>(std::string_view id)>;

// Our own identity in a SIP text that we send: the From user of a request, the To user of a response.
// Empty when there is none.
std::string get_vos_id_by_msg(std::string_view message);

// The frame of a message, and the message of a frame; none when it is malformed or its identity unknown.
std::optional<std::string> vos_encrypt(std::string_view message, const vos_passwd_lookup& passwd_by_id);
std::optional<std::string> vos_decrypt(std::string_view frame, const vos_passwd_lookup& passwd_by_id);

} // namespace zep
