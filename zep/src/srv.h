#pragma once

#include "board/net.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A blocking lookup of DNS service records (RFC 2782), apart from the agent's resolver and its loop.
// Addresses are in network order.

namespace zep {

constexpr std::size_t MAX_SRV_RECORDS = 16;
constexpr int SRV_KIND = 3;

struct srv_record {
    std::string name;
    in_addr_t ip = INADDR_NONE; // until an address record for the target arrives
    int port = 0;
    int priority = 0;
};

// The targets that the last lookup found, the best first.
extern std::vector<srv_record> SRV_RECORD;

// The best target of the domain's SIP service over UDP. When there is one, `kind` becomes SRV_KIND.
std::optional<board::sock_address> getsrvadr(std::string_view domain, int& kind);

// The best target of any service, such as "_sip._udp".
std::optional<board::sock_address> srv_ares(std::string_view domain, std::string_view service);
std::optional<board::sock_address> getsrvaddress(std::string_view domain, std::string_view service);

std::optional<board::sock_address> get_primary_server();
std::optional<board::sock_address> get_secondary_server();

// Fills SRV_RECORD from a DNS answer. A malformed one leaves it empty.
void srv_read_answer(std::string_view answer);

// Updates the target of that name or adds one. An address, port or priority of 0 leaves the old value.
void add_srv_record(std::string_view name, int port, in_addr_t ip, int priority);
void reorder_record();

// The address of a dotted text or of a name. A name that does not resolve ends the process.
in_addr_t getaddress(std::string_view host);

// Whether the text is four groups of one to three digits, separated by dots.
bool is_ip(std::string_view text);

} // namespace zep
