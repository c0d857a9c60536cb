#include "phone_config.h"

#include "log.h"
#include "phone_media.h"
#include "phone_search.h"
#include "sipmsg.h"

#include "board/paths.h"
#include "board/syscfg.h"
#include "board/text.h"

#include <sys/stat.h>

namespace zep {
namespace {

using board::to_int;

constexpr std::string_view index_mark = "%d";
constexpr int default_subscribe_expires = 3600;
constexpr int lines_with_t38 = 2;

std::string server_address(phone& ph, const cmd_options::text& option) {
    if (!option)
        return {};
    return options.gi_non_domain ? resolve_domain(ph, *option) : *option;
}

int set_phone_settings(phone& ph, const cmd_options& cmd) {
    // An empty User-Agent is no valid header (RFC 3261, 20.41), so an empty text names nobody.
    if (cmd.s_agent && !cmd.s_agent->empty())
        ph.s_user_agent = board::to_upper(*cmd.s_agent);
    ph.s_registrar = server_address(ph, cmd.s_registrar);
    ph.s_proxy = server_address(ph, cmd.s_proxy);
    ph.s_trunk_gw = cmd.s_trunk_gw.value_or("");
    ph.s_home_domain = cmd.s_domain.value_or("");
    ph.s_stun_server = cmd.s_stun_server.value_or("");
    options.gi_is_stun = !ph.s_stun_server.empty();
    ph.s_advertised_address = cmd.s_portfwd.value_or("");
    ph.i_port_forward = !ph.s_advertised_address.empty();
    if (cmd.s_lport)
        ph.i_local_port = to_int(*cmd.s_lport);

    if (ph.s_registrar.empty() && ph.s_proxy.empty()) {
        if (!options.gi_p2p) {
            LOG_TEXT("server not set!");
            return -1;
        }
        ph.s_registrar = board_address();
        options.gi_p2p = P2P_FALLBACK;
        options.gi_no_keepalive = true;
    }
    complete_servers(ph.s_registrar, ph.s_proxy, ph.s_home_domain);
    ph.s_outbound_proxy = server_address(ph, cmd.s_obdproxy);
    ph.i_mwi = to_int(cmd.s_mwi.value_or("")) != 0;
    return 0;
}

// The option "no-ui": one line, whose sockets need not exist yet.
int add_single_line(group& grp, const cmd_options& cmd) {
    LOG_CHECKPOINT();
    if (!cmd.s_mg) {
        LOG_TEXT("no mg error!");
        return -1;
    }
    line& ln = klist_push(grp.st_lines, std::make_unique<line>(grp));
    ln.s_ui_path = cmd.s_ui;
    ln.s_ui_client_path = with_index(default_ui_client_pattern, 0);
    ln.s_mg_address = *cmd.s_mg;
    return 0;
}

bool is_socket(std::string_view name) {
    struct stat status {};
    return ::stat(board::path(name).c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// One line for each channel whose controller and media daemon are there.
void add_lines_found(group& grp, const cmd_options& cmd) {
    const std::string mg_pattern = cmd.s_mg.value_or(std::string(default_mg_pattern));
    const std::string ui_pattern = cmd.s_ui.value_or(std::string(default_ui_pattern));
    const bool numbered =
        mg_pattern.find(index_mark) != std::string::npos && ui_pattern.find(index_mark) != std::string::npos;
    int& count = grp.parent.i_line_count;
    do {
        const std::string mg_path = with_index(mg_pattern, count);
        const std::string ui_path = with_index(ui_pattern, count);
        if (!is_socket(mg_path) || !is_socket(ui_path)) {
            LOG_CHECKPOINT();
            break;
        }
        klist_push(grp.st_lines, line_create(grp, count++, mg_path, ui_path));
    } while (numbered);

    if (count == 0) {
        LOG_TEXT("line create error, no line created!");
        LOG_CHECKPOINT();
        std::exit(-1);
    }
}

int add_identities(alias& account, const cmd_options& cmd) {
    for (int index = 0; index < max_identities; ++index) {
        if (!cmd.s_dial_digits[index])
            continue;
        contact& identity = contact_create(account, index, *cmd.s_dial_digits[index]);
        identity.s_display_name = cmd.s_display_name[index];
        identity.s_login = cmd.s_login[index];
        identity.s_password = cmd.s_password[index];
        identity.s_gw_prefix = cmd.s_gw_prefix[index].value_or("");
    }
    if (!account.st_contacts.empty())
        return 0;
    if (!options.gi_p2p) {
        LOG_TEXT("no dial digits!");
        return -1;
    }
    add_p2p_contact(account);
    return 0;
}

void set_account_settings(alias& account, phone& ph, const cmd_options& cmd) {
    account.i_call_wait = options.gi_is_waiting;
    account.s_forward_number = cmd.s_forward_number.value_or("");
    account.i_forward_type = static_cast<forward_type>(to_int(cmd.s_forward_type.value_or("")));
    account.real_expires = cmd.s_expires ? to_int(*cmd.s_expires) : default_register_expires;
    account.i_subscribe_expires = subscribe_expires_from(cmd.s_subscribe_expiry.value_or(""));
    account.s_outbound_proxy = ph.s_outbound_proxy;
    account.s_server = ph.s_registrar;
    account.s_proxy = ph.s_proxy;
    account.s_home_domain = ph.s_home_domain;
    account.s_trunk_gw = resolve_domain(ph, ph.s_trunk_gw);
}

} // namespace

int phone_set_config(phone& ph, const cmd_options& cmd) {
    if (set_phone_settings(ph, cmd) < 0)
        return -1;

    auto grp = std::make_unique<group>(ph);
    if (!options.gi_no_ui)
        add_lines_found(*grp, cmd);
    else if (add_single_line(*grp, cmd) < 0)
        return -1;

    alias& account = klist_push_back(grp->st_aliases, std::make_unique<alias>(*grp));
    alias_media_init(account);
    if (add_identities(account, cmd) < 0)
        return -1;
    set_account_settings(account, ph, cmd);
    klist_push(ph.st_groups, std::move(grp));
    return 0;
}

std::string resolve_domain(phone& ph, std::string_view address) {
    const std::string_view host = get_client_ip(address);
    const auto ip = host.empty() ? std::nullopt : sdp_c_addr_resolver(ph, host);
    return ip ? board::dotted(*ip).append(address.substr(host.size())) : std::string(address);
}

bool phone_has_server(const phone& ph) {
    LOG_CHECKPOINT();
    return !ph.s_registrar.empty() ||
           phone_search_alias(ph, [](const alias& account) { return !account.s_server.empty(); });
}

std::string with_index(std::string_view pattern, int index) {
    std::string text(pattern);
    if (const auto at = text.find(index_mark); at != std::string::npos)
        text.replace(at, index_mark.size(), std::to_string(index));
    return text;
}

std::unique_ptr<line> line_create(group& grp, int index, std::string mg_address, std::string ui_path) {
    auto ln = std::make_unique<line>(grp);
    ln->i_line_id = index + 1;
    ln->i_t38_allowed = options.gi_t38 && index < lines_with_t38;
    ln->s_mg_address = std::move(mg_address);
    ln->s_ui_path = std::move(ui_path);
    ln->s_ui_client_path = with_index(default_ui_client_pattern, index);
    return ln;
}

contact& contact_create(alias& account, int index, std::string dial_digits) {
    contact& identity = klist_push_back(account.st_contacts, std::make_unique<contact>(account));
    identity.i_index = index;
    identity.s_dial_digits = std::move(dial_digits);
    account.pst_current_contact = klist_first(account.st_contacts);
    return identity;
}

std::string board_address() {
    const std::string address = board::getsyscfg("@eth0_ip").value_or("");
    return address.empty() ? "127.0.0.1" : address;
}

void add_p2p_contact(alias& account) {
    contact_create(account, 0, board_address()).s_display_name = "P2P";
}

void complete_servers(std::string& registrar, std::string& proxy, std::string& home_domain) {
    if (registrar.empty())
        registrar = proxy;
    if (proxy.empty())
        proxy = registrar;
    if (home_domain.empty())
        home_domain = get_client_ip(registrar);
}

int subscribe_expires_from(std::string_view setting) {
    const int seconds = to_int(setting);
    return seconds > 0 ? seconds : default_subscribe_expires;
}

} // namespace zep
