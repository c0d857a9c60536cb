#include "log.h"
#include "phone_config.h"

#include "board/text.h"

#include <vector>

namespace zep {
namespace {

using board::to_int;
using group_table = std::vector<std::unique_ptr<group>>;

constexpr int max_groups = 64;
constexpr int max_accounts = 20;

// These two take an empty value for an absent one.
std::string text_of(std::string_view key, std::string_view otherwise = {}) {
    const std::string value = getcfg(key).value_or("");
    return value.empty() ? std::string(otherwise) : value;
}

int number_of(std::string_view key, int otherwise) {
    const std::string value = text_of(key);
    return value.empty() ? otherwise : to_int(value);
}

// Here an empty value is 0.
std::optional<int> number_if_present(std::string_view key) {
    const auto value = getcfg(key);
    return value ? std::optional(to_int(*value)) : std::nullopt;
}

bool is_on(std::string_view key) {
    return getcfg(key) == "1";
}

void override_options() {
    if (!is_on("INBAND_DTMF"))
        options.gi_outband_dtmf_type =
            number_if_present("SIP_OUTBAND_DTMF_TYPE").value_or(options.gi_outband_dtmf_type);
    // Too low a value has always been raised to the first dynamic type.
    if (const auto payload_type = number_if_present("DTMF_PAYLOAD_TYPE"))
        options.gi_dtmf_pt = *payload_type <= last_dynamic_payload_type
                                 ? std::max(*payload_type, first_dynamic_payload_type)
                                 : option_values{}.gi_dtmf_pt;
    if (const auto pound_as_digit = number_if_present("POUND_KEY_AS_DIGIT"))
        options.gi_pound_key_as_digit = *pound_as_digit != 0;
    if (is_on("SIP_P2P_ENABLE"))
        options.gi_p2p = 1;
    if (is_on("SIP_VIRTUAL_RB_TONE"))
        options.gi_virtual_rb_tone = true;
}

void read_phone_settings(phone& ph) {
    ph.s_registrar = text_of("SIP_REGISTRAR");
    ph.s_proxy = text_of("SIP_PROXY");
    ph.s_home_domain = text_of("SIP_HOME_DOMAIN");
    complete_servers(ph.s_registrar, ph.s_proxy, ph.s_home_domain);
    ph.i_mwi = number_of("SIP_MWI", 0) != 0;
    if (const auto vendor = getcfg("VENID"); vendor && !vendor->empty() && options.gi_user_agent) {
        ph.s_user_agent = board::to_upper(*vendor);
        LOG_VALUES("user agent: %s", ph.s_user_agent);
    }
    if (text_of("SIP_NAT_TRAVERSAL", "STUN") == "STUN")
        ph.s_stun_server = text_of("SIP_STUN_SERVER");
    options.gi_is_stun = !ph.s_stun_server.empty();
    ph.s_advertised_address = text_of("SIP_PORTFWD_GW");
    ph.i_port_forward = !ph.s_advertised_address.empty();
    ph.i_local_port = number_of("SIP_LOCAL_PORT", sip_default_port);
    LOG_VALUES("SIP_LOCAL_IP:%s SIP_LOCAL_PORT:%d", ph.s_advertised_address, ph.i_local_port);
}

group* group_at(const group_table& groups, int index) {
    return index >= 0 && index < std::ssize(groups) ? groups[index].get() : nullptr;
}

// The first line that names no group ends the list.
void add_lines(const group_table& groups) {
    for (int index = 0;; ++index) {
        const std::string prefix = strformat("SIP_LINE%d_", index);
        group* grp = group_at(groups, number_of(prefix + "GROUP", index));
        if (!grp)
            return;
        auto ln = line_create(*grp, index, text_of(prefix + "MG", with_index(default_mg_pattern, index)),
                              text_of(prefix + "UI", with_index(default_ui_pattern, index)));
        ln->s_ui_client_path = text_of(prefix + "UI_CLI", ln->s_ui_client_path);
        LOG_VALUES("line ui cli%d:%s", index, ln->s_ui_client_path);
        klist_push_back(grp->st_lines, std::move(ln));
    }
}

bool read_identities(alias& account, const std::string& prefix) {
    for (int index = 0; index < max_identities; ++index) {
        const std::string suffix = index == 0 ? "" : strformat("_%d", index + 1);
        const auto value = [&](const char* name) {
            return text_of(strformat("%s%s%s", prefix, name, suffix));
        };
        if (value("DIAL_DIGITS").empty())
            continue;
        contact& identity = contact_create(account, index, value("DIAL_DIGITS"));
        identity.s_display_name = value("DISPLAY_NAME");
        identity.s_login = value("LOGIN");
        identity.s_password = value("PASSWD");
        identity.s_gw_prefix = value("GW_PREFIX");
    }
    if (account.st_contacts.empty())
        LOG_TEXT("no dial digit error!");
    return !account.st_contacts.empty();
}

bool read_servers(alias& account, const phone& ph, const std::string& prefix) {
    account.s_server = text_of(prefix + "SERVER");
    account.s_proxy = text_of(prefix + "PROXY");
    if (account.s_server.empty() && account.s_proxy.empty()) {
        account.s_server = ph.s_registrar;
        account.s_proxy = ph.s_proxy;
    }
    account.s_outbound_proxy = text_of(prefix + "OUTBOUND_PROXY");
    account.s_home_domain = text_of(prefix + "HOME_DOMAIN");
    complete_servers(account.s_server, account.s_proxy, account.s_home_domain);
    if (account.s_server.empty())
        LOG_TEXT("alias proxy or server not  set ");
    return !account.s_server.empty();
}

void read_account_settings(alias& account, phone& ph, const std::string& prefix) {
    account.s_trunk_gw = resolve_domain(ph, text_of(prefix + "TRUNK_GW"));
    account.i_forward_type = static_cast<forward_type>(number_of(prefix + "FORWARD_TYPE", FORWARD_NEVER));
    account.s_forward_number = text_of(prefix + "FORWARD_NUMBER");
    LOG_VALUES("server:%s domain:%s proxy:%s", account.s_server, account.s_home_domain, account.s_proxy);
    account.real_expires = number_of(prefix + "EXPIRED", default_register_expires);
    account.i_subscribe_expires = subscribe_expires_from(text_of(prefix + "SUBSCRIBE_EXPIRED"));
    account.i_call_wait = number_if_present(prefix + "CALL_WAIT").value_or(options.gi_is_waiting) != 0;
}

// False when the keys of this number describe no usable account.
bool add_account(phone& ph, const group_table& groups, int id) {
    const std::string prefix = strformat("SIP_CONTACT%d_", id);
    group* grp = group_at(groups, number_of(prefix + "GROUP", -1));
    if (!grp || is_on(prefix + "DISABLE"))
        return false;
    auto account = std::make_unique<alias>(*grp);
    if (!read_identities(*account, prefix) || !read_servers(*account, ph, prefix))
        return false;
    read_account_settings(*account, ph, prefix);
    account->i_id = id;
    alias_media_init(klist_push_back(grp->st_aliases, std::move(account)));
    return true;
}

void fall_back_to_p2p(group& grp) {
    alias& account = klist_push_back(grp.st_aliases, std::make_unique<alias>(grp));
    add_p2p_contact(account);
    account.s_server = account.s_proxy = account.s_home_domain = board_address();
    alias_media_init(account);
    options.gi_no_keepalive = false;
    options.gi_p2p = P2P_FALLBACK;
}

} // namespace

int phone_set_config_from_syscfg(phone& ph) {
    override_options();
    read_phone_settings(ph);
    const std::string group_count = text_of("SIP_GROUP_NUM");
    if (group_count.empty()) {
        LOG_TEXT("group num not set!");
        return -1;
    }
    group_table groups(std::clamp(to_int(group_count), 0, max_groups));
    for (auto& grp : groups)
        grp = std::make_unique<group>(ph);

    add_lines(groups);
    bool has_account = false;
    for (int id = 0; id < max_accounts; ++id)
        has_account |= add_account(ph, groups, id);
    if (options.gi_p2p && !has_account && !groups.empty())
        fall_back_to_p2p(*groups.front());

    for (auto& grp : groups)
        if (!grp->st_lines.empty() && !grp->st_aliases.empty())
            klist_push(ph.st_groups, std::move(grp));
    return 0;
}

} // namespace zep
