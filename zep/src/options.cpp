#include "options.h"

#include "log.h"

#include "board/syscfg.h"
#include "board/text.h"

#include <getopt.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace zep {

option_values options;

namespace {

using board::to_int;
using cmd = cmd_options;
using global = option_values;

// What an option does with its argument.
struct action {
    bool takes_argument;
    void (*apply)(cmd_options&, const char* argument);
};

// The record that holds a member: the command line's, or the global one.
template <class Value>
Value& member(cmd_options& record, Value cmd_options::*field) {
    return record.*field;
}

template <class Value>
Value& member(cmd_options&, Value option_values::*field) {
    return options.*field;
}

template <auto Field, auto Value = true>
constexpr action sets{false, [](cmd& record, const char*) { member(record, Field) = Value; }};

template <auto Field>
constexpr action text{true, [](cmd& record, const char* value) { member(record, Field) = value; }};

template <auto Field, int Identity>
constexpr action text_of{true, [](cmd& record, const char* value) { (record.*Field)[Identity - 1] = value; }};

template <auto Field, int Base = 10>
constexpr action number{true,
                        [](cmd& record, const char* value) { member(record, Field) = to_int(value, Base); }};

// A number outside `Least` to `Most` leaves the default.
template <auto Field, int Least, int Most = INT_MAX>
constexpr action number_from{true, [](cmd&, const char* value) {
                                 const int number = to_int(value);
                                 options.*Field =
                                     number >= Least && number <= Most ? number : global{}.*Field;
                             }};

constexpr action ignored{false, [](cmd&, const char*) {}};

void use_ccp_dialect(cmd&, const char*) {
    options.gi_old_ui = UI_DIALECT_CCP;
    LOG_TEXT(RED("New UI"));
}

void set_pmode(cmd&, const char* value) {
    options.gi_pmode = to_int(value);
    if (options.gi_pmode == PMODE_STAR_REGISTER)
        options.gi_reg_send_star = true;
}

void set_agent(cmd& record, const char* value) {
    record.s_agent = value;
    if (!record.s_agent->empty())
        options.gi_user_agent = true;
}

void set_gateway(cmd&, const char* value) {
    options.gi_gateway = to_int(value);
    if (options.gi_gateway == GATEWAY_ANY_NUMBER)
        options.gi_p2p = 1;
}

constexpr const char* short_option_letters = "s:x:u:n:l:p:f:t:e:r:";

constexpr struct {
    char letter;
    action does;
} short_options[] = {
    {'s', text<&cmd::s_registrar>},         {'x', text<&cmd::s_stun_server>},
    {'u', text_of<&cmd::s_dial_digits, 1>}, {'n', text_of<&cmd::s_display_name, 1>},
    {'l', text_of<&cmd::s_login, 1>},       {'p', text_of<&cmd::s_password, 1>},
    {'f', text<&cmd::s_forward_number>},    {'t', text<&cmd::s_forward_type>},
    {'e', text<&cmd::s_expires>},           {'r', number<&global::gi_disable_route_field, 0>},
};

constexpr struct {
    const char* name;
    action does;
} long_options[] = {
    {"ui", text<&cmd::s_ui>},
    {"mg", text<&cmd::s_mg>},
    {"oldui", sets<&global::gi_old_ui, UI_DIALECT_OLD>},
    {"lport", text<&cmd::s_lport>},
    {"envcfg", sets<&global::gi_syscfg_type, CONFIG_FROM_ENVIRONMENT>},
    {"syscfg", sets<&global::gi_syscfg_type, CONFIG_FROM_STORE>},
    {"proxy", text<&cmd::s_proxy>},
    {"domain", text<&cmd::s_domain>},
    {"newui", {false, use_ccp_dialect}},
    {"dtmf", number_from<&global::gi_dtmf_pt, first_dynamic_payload_type, last_dynamic_payload_type>},
    {"nowait", sets<&global::gi_is_waiting, false>},
    {"obdproxy", text<&cmd::s_obdproxy>},
    {"spam", sets<&global::gi_spam_filter>},
    {"mwi", text<&cmd::s_mwi>},
    {"mode", number<&global::gi_omode>},
    {"obddtmf", number<&global::gi_outband_dtmf_type>},
    {"portfwd", text<&cmd::s_portfwd>},
    {"pkey", sets<&global::gi_pound_key_as_digit>},
    {"noalive", sets<&global::gi_no_keepalive>},
    {"ptime", number<&global::gi_ptime>},
    {"pmode", {true, set_pmode}},
    {"agent", {true, set_agent}},
    {"tos", number<&global::gi_tos, 0>},
    {"relay-server", text<&cmd::s_relay_server>},
    {"relay-port", number<&cmd::i_relay_port>},
    {"relay-user", text<&cmd::s_relay_user>},
    {"relay-passwd", text<&cmd::s_relay_passwd>},
    {"relay-encrypt", sets<&cmd::i_relay_encrypt>},
    {"retrieve-disable", ignored},
    {"update-systime", sets<&global::gi_update_system_time>},
    {"rereg-inval", number_from<&global::gi_register_retry_interval, 1>},
    {"p2p", sets<&global::gi_p2p, 1>},
    {"vrb", sets<&global::gi_virtual_rb_tone>},
    {"rc4-crypt", sets<&global::gi_rc4_crypt>},
    {"rc4-key", text<&global::gs_rc4_key>},
    {"no-ui", sets<&global::gi_no_ui>},
    {"backup_svr", sets<&global::gi_backup_svr>},
    {"ignore_contact", sets<&global::gi_ignore_contact>},
    {"fast-crypt", sets<&global::gi_fast_crypt>},
    {"mul-svr", sets<&global::gi_mul_svr>},
    {"t38", sets<&global::gi_t38>},
    {"subscribe-expiry", text<&cmd::s_subscribe_expiry>},
    {"dnssrv-enable", sets<&global::gi_srv>},
    {"music-on-hold", number<&global::gi_lc_music_on_hold>},
    {"dispatch", sets<&global::gi_dispatch>},
    {"reg_409_ignore", sets<&global::gi_ignore_reg_409>},
    {"u1", text_of<&cmd::s_dial_digits, 1>},
    {"u2", text_of<&cmd::s_dial_digits, 2>},
    {"u3", text_of<&cmd::s_dial_digits, 3>},
    {"u4", text_of<&cmd::s_dial_digits, 4>},
    {"l1", text_of<&cmd::s_login, 1>},
    {"l2", text_of<&cmd::s_login, 2>},
    {"l3", text_of<&cmd::s_login, 3>},
    {"l4", text_of<&cmd::s_login, 4>},
    {"p1", text_of<&cmd::s_password, 1>},
    {"p2", text_of<&cmd::s_password, 2>},
    {"p3", text_of<&cmd::s_password, 3>},
    {"p4", text_of<&cmd::s_password, 4>},
    {"n1", text_of<&cmd::s_display_name, 1>},
    {"n2", text_of<&cmd::s_display_name, 2>},
    {"n3", text_of<&cmd::s_display_name, 3>},
    {"n4", text_of<&cmd::s_display_name, 4>},
    {"mul-num", sets<&global::gi_mul_num>},
    {"alias-codec", sets<&global::gi_alias_codec>},
    {"pending-lbc", sets<&global::gi_pending_lbc>},
    {"df-line", number<&global::gi_default_line>},
    {"user-type", number<&global::gi_user_type>},
    {"login-logout", sets<&global::gi_login_logout>},
    {"reg-mode", number<&global::gi_reg_mode>},
    {"exp-mode", number<&global::gi_exp_mode>},
    {"link-test", sets<&global::gi_link_test>},
    {"et263-crypt", sets<&global::gi_et263_crypt>},
    {"et263-crypt-type", number<&global::gi_et263_crypt_t>},
    {"et263-crypt-dep", number<&global::gi_et263_crypt_l>},
    {"vos-crypt", sets<&global::gi_vos_crypt>},
    {"avs-crypt", sets<&global::gi_avs_crypt>},
    {"dial-on-hold", number<&global::gi_dial_on_hold>},
    {"early-media", sets<&global::gi_early_media>},
    {"n2c-crypt", sets<&global::gi_n2c_crypt>},
    {"auto-idle", number<&global::gi_auto_idle>},
    {"cid-fw-mode", number<&global::gi_cid_fw_mode>},
    {"gateway", {true, set_gateway}},
    {"auth-mode", number<&global::gi_auth_mode>},
    {"ecm-crypt", sets<&global::gi_ecm_crypt>},
    {"non-domain", sets<&global::gi_non_domain>},
    {"relay-bind-ext1", sets<&cmd::i_relay_bind_ext1>},
    {"relay-udp-ext1", sets<&cmd::i_relay_udp_ext1>},
    {"max-pending-call", number<&global::gi_max_pending_call>},
    {"console-phone", sets<&global::gi_cs_phone>},
    {"gw-prefix", text_of<&cmd::s_gw_prefix, 1>},
    {"gw-prefix2", text_of<&cmd::s_gw_prefix, 2>},
    {"gw-prefix3", text_of<&cmd::s_gw_prefix, 3>},
    {"gw-prefix4", text_of<&cmd::s_gw_prefix, 4>},
    {"trunk-gw", text<&cmd::s_trunk_gw>},
};
static_assert(std::size(long_options) == 94);

std::vector<option> getopt_table() {
    std::vector<option> table;
    for (const auto& row : long_options)
        table.push_back(
            {.name = row.name, .has_arg = row.does.takes_argument ? required_argument : no_argument});
    table.push_back({});
    return table;
}

} // namespace

cmd_options parse_cmd(int argc, char** argv) {
    const std::vector<option> table = getopt_table();
    cmd_options record;
    optind = 0;
    for (int found, index = 0;
         (found = ::getopt_long(argc, argv, short_option_letters, table.data(), &index)) != -1;) {
        if (found == 0)
            long_options[index].does.apply(record, optarg);
        for (const auto& row : short_options)
            if (row.letter == found)
                row.does.apply(record, optarg);
    }
    return record;
}

std::optional<std::string> getcfg(std::string_view key) {
    if (options.gi_syscfg_type == CONFIG_FROM_STORE)
        return board::getsyscfg(key);
    if (options.gi_syscfg_type == CONFIG_FROM_ENVIRONMENT)
        if (const char* value = std::getenv(std::string(key).c_str()))
            return value;
    return std::nullopt;
}

} // namespace zep
