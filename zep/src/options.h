#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zep {

// An account has up to four user identities.
constexpr int max_identities = 4;

// RTP payload types in this range have the meaning that an SDP gives them (RFC 3551, 3).
constexpr int first_dynamic_payload_type = 96;
constexpr int last_dynamic_payload_type = 127;

// The texts that a line exchanges with its channel.
enum ui_dialect { UI_DIALECT_DEFAULT, UI_DIALECT_OLD, UI_DIALECT_CCP };

// Where groups, lines and accounts are described.
enum config_source { CONFIG_FROM_COMMAND_LINE, CONFIG_FROM_ENVIRONMENT, CONFIG_FROM_STORE };

// How keys are sent in a call.
enum dtmf_method { DTMF_IN_BAND = 0, DTMF_RFC2833 = 1, DTMF_INFO_RELAY = 2, DTMF_INFO_EVENT = 3 };

// The values of `gi_omode` that matter outside their table in line_modes.cpp.
constexpr int MODE_SERVER_TRANSFER = 2;
constexpr int MODE_NO_CALL_WAITING = 5;

// The values of `gi_pmode`, each for the habits of one provider.
constexpr int PMODE_STAR_REGISTER = 1;
constexpr int PMODE_LOGIN_WITH_BACKUP = 2;

// The value of `gi_gateway` that takes a call to any number.
constexpr int GATEWAY_ANY_NUMBER = 1;

// The value of `gi_p2p` when peer-to-peer calls are all that is left, because no server is configured.
constexpr int P2P_FALLBACK = 2;

// The switches that hold for the whole run. docs/configuration.md explains each.
struct option_values {
    // Configuration and the link
    config_source gi_syscfg_type = CONFIG_FROM_COMMAND_LINE;
    ui_dialect gi_old_ui = UI_DIALECT_DEFAULT;
    bool gi_no_ui = false;
    bool gi_cs_phone = false;
    int gi_omode = 0;

    // Accounts and registration
    bool gi_backup_svr = false;
    bool gi_mul_svr = false;
    bool gi_mul_num = false;
    bool gi_non_domain = false;
    bool gi_login_logout = false;
    bool gi_ignore_reg_409 = false;
    bool gi_reg_send_star = false;
    bool gi_update_system_time = false;
    bool gi_link_test = false;
    int gi_register_retry_interval = 10; // seconds
    int gi_reg_mode = 0;
    int gi_exp_mode = 0;
    int gi_auth_mode = 1;
    int gi_pmode = 0;

    // Calls
    int gi_p2p = 0;
    int gi_gateway = 0;
    int gi_default_line = 0;
    int gi_user_type = 0;
    int gi_cid_fw_mode = 0;
    int gi_auto_idle = 0; // ms
    int gi_max_pending_call = 2;
    int gi_lc_music_on_hold = 1;
    int gi_dial_on_hold = 1;
    bool gi_is_waiting = true;
    bool gi_dispatch = false;
    bool gi_pending_lbc = false;
    bool gi_pound_key_as_digit = false;
    bool gi_virtual_rb_tone = false;
    bool gi_early_media = false;

    // Media
    int gi_dtmf_pt = 101;
    int gi_outband_dtmf_type = 0;
    int gi_ptime = -1;
    bool gi_t38 = false;
    bool gi_alias_codec = false;

    // SIP on the wire
    int gi_tos = 0;
    int gi_disable_route_field = 0;
    bool gi_ignore_contact = false;
    bool gi_user_agent = false;
    bool gi_spam_filter = false;
    bool gi_no_keepalive = false;
    bool gi_is_stun = false; // set by the configuration when it names a STUN server
    bool gi_srv = false;

    // Datagram ciphers
    bool gi_fast_crypt = false;
    bool gi_rc4_crypt = false;
    bool gi_et263_crypt = false;
    bool gi_vos_crypt = false;
    bool gi_avs_crypt = false;
    bool gi_n2c_crypt = false;
    bool gi_ecm_crypt = false;
    int gi_et263_crypt_t = 1;
    int gi_et263_crypt_l = 40;
    std::string gs_rc4_key;

    // From the store's timer keys
    int unanswer_exp = 180'000;      // ms
    int unanswer_fw_exp = 30'000;    // ms
    int gi_caller_drop_call_exp = 0; // ms; 0 is off
    int keepalive_exp = 10;          // seconds
};

extern option_values options;

inline bool speaks(ui_dialect dialect) {
    return options.gi_old_ui == dialect;
}

// The link's texts then name an account or identity by a number.
inline bool channel_picks_identity() {
    return options.gi_mul_svr || options.gi_mul_num;
}

// What the command line says for the configuration step, which applies the defaults.
struct cmd_options {
    using text = std::optional<std::string>;

    text s_registrar;
    text s_domain;
    text s_proxy;
    text s_stun_server;
    std::array<text, max_identities> s_dial_digits;
    std::array<std::string, max_identities> s_display_name;
    std::array<std::string, max_identities> s_login;
    std::array<std::string, max_identities> s_password;
    std::array<text, max_identities> s_gw_prefix;
    text s_ui;
    text s_mg;
    text s_portfwd;
    text s_lport;
    text s_forward_number;
    text s_forward_type;
    text s_expires;
    text s_subscribe_expiry;
    text s_obdproxy;
    text s_mwi;
    text s_agent;
    text s_trunk_gw;

    text s_relay_server;
    int i_relay_port = 0;
    text s_relay_user;
    text s_relay_passwd;
    bool i_relay_encrypt = false;
    bool i_relay_udp_ext1 = false;
    bool i_relay_bind_ext1 = false;
};

// Sets `options` and returns the rest. An option that it does not know is reported and passed over.
cmd_options parse_cmd(int argc, char** argv);

// A configuration key from the source that the command line chose; none when it chose neither.
std::optional<std::string> getcfg(std::string_view key);

} // namespace zep
