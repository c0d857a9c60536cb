#pragma once

#include "phone.h"

// Building the phone's groups, lines, accounts and identities. docs/configuration.md lists the settings.

namespace zep {

// From the command line: one group with one account. Ends the process when there is no line. 0 or -1.
int phone_set_config(phone& ph, const cmd_options& cmd);

// From the keys of the environment or the store. 0 or -1.
int phone_set_config_from_syscfg(phone& ph);

// "host[:port]" with the host's address in the place of its name, or unchanged when it has none. May block.
std::string resolve_domain(phone& ph, std::string_view address);

bool phone_has_server(const phone& ph);

// What the two sources share.

constexpr int default_register_expires = 300;

// The paths of a line, where "%d" stands for its index.
constexpr std::string_view default_mg_pattern = "/tmp/mg%d";
constexpr std::string_view default_ui_pattern = "/tmp/.zepui%d";
constexpr std::string_view default_ui_client_pattern = "/tmp/.zepui_cli%d";
std::string with_index(std::string_view pattern, int index);

std::unique_ptr<line> line_create(group& grp, int index, std::string mg_address, std::string ui_path);

// Appends an identity. The first becomes the account's current one.
contact& contact_create(alias& account, int index, std::string dial_digits);

// The board's own address, and the identity of that name which stands in for a user in peer-to-peer calls.
std::string board_address();
void add_p2p_contact(alias& account);

// A registrar and a proxy stand in for each other, and the registrar's host for the domain.
void complete_servers(std::string& registrar, std::string& proxy, std::string& home_domain);

int subscribe_expires_from(std::string_view setting);

} // namespace zep
