#include "sip_cipher.h"

#include "avscrypt.h"
#include "ecm_crypt.h"
#include "et263_encrypt.h"
#include "fast_crypt.h"
#include "log.h"
#include "n2c_crypt.h"
#include "options.h"
#include "rc4.h"

namespace zep {
namespace {

// Transforms a datagram in place; false when it is to be dropped.
using cipher_function = bool(std::string& datagram, const vos_passwd_lookup& passwd_by_id);

struct cipher_step {
    const bool& enabled;
    cipher_function* apply;
    std::size_t min_size = 0; // a shorter datagram is left to the next row
};

template <auto Transform>
bool in_place(std::string& datagram, const vos_passwd_lookup&) {
    Transform(datagram);
    return true;
}

bool replace_if_any(std::string& datagram, std::optional<std::string> result) {
    if (result)
        datagram = std::move(*result);
    return true;
}

template <auto Transform>
bool reframed(std::string& datagram, const vos_passwd_lookup&) {
    return replace_if_any(datagram, Transform(datagram));
}

template <auto Transform>
bool reframed_by_identity(std::string& datagram, const vos_passwd_lookup& passwd_by_id) {
    return replace_if_any(datagram, Transform(datagram, passwd_by_id));
}

void rc4_with_option_key(std::string& datagram) {
    rc4_crypt_afresh(options.gs_rc4_key, datagram);
}

// At least one blank in front and a NUL behind make whole blocks.
void pad_and_fast_encrypt(std::string& datagram) {
    datagram += '\0';
    datagram.insert(0, FAST_BLOCK_SIZE - datagram.size() % FAST_BLOCK_SIZE, ' ');
    fast_encrypt(datagram);
}

bool fast_decrypt_and_unpad(std::string& datagram, const vos_passwd_lookup&) {
    if (fast_decrypt(datagram) < 0) {
        LOG_VALUES("fast_decrypt() error: len=%d", datagram.size());
        return false;
    }
    datagram.erase(0, datagram.find_first_not_of(' '));
    if (datagram.ends_with('\0'))
        datagram.pop_back();
    return true;
}

// The first enabled row applies. The two orders differ, which shows when several ciphers are switched on.
constexpr cipher_step sending_order[] = {
    {options.gi_fast_crypt, in_place<pad_and_fast_encrypt>, 3},
    {options.gi_rc4_crypt, in_place<rc4_with_option_key>},
    {options.gi_et263_crypt, in_place<et263_crypt>},
    {options.gi_vos_crypt, reframed_by_identity<vos_encrypt>},
    {options.gi_avs_crypt, reframed<avs_encrypt>},
    {options.gi_n2c_crypt, reframed<n2c_encrypt>},
    {options.gi_ecm_crypt, in_place<ecm_encrypt>},
};

constexpr cipher_step receiving_order[] = {
    {options.gi_et263_crypt, in_place<et263_crypt>},
    {options.gi_vos_crypt, reframed_by_identity<vos_decrypt>},
    {options.gi_avs_crypt, reframed<avs_decrypt>},
    {options.gi_n2c_crypt, reframed<n2c_decrypt>},
    {options.gi_ecm_crypt, in_place<ecm_decrypt>},
    {options.gi_rc4_crypt, in_place<rc4_with_option_key>},
    {options.gi_fast_crypt, fast_decrypt_and_unpad, FAST_BLOCK_SIZE},
};

bool apply_first_enabled(std::span<const cipher_step> order, std::string& datagram,
                         const vos_passwd_lookup& passwd_by_id) {
    for (const cipher_step& step : order) {
        if (step.enabled && datagram.size() >= step.min_size)
            return step.apply(datagram, passwd_by_id);
    }
    return true;
}

} // namespace

std::string encipher_datagram(std::string datagram, const vos_passwd_lookup& passwd_by_id) {
    apply_first_enabled(sending_order, datagram, passwd_by_id);
    return datagram;
}

std::optional<std::string> decipher_datagram(std::string datagram, const vos_passwd_lookup& passwd_by_id) {
    if (!apply_first_enabled(receiving_order, datagram, passwd_by_id))
        return std::nullopt;
    return datagram;
}

} // namespace zep
