#pragma once

#include "klist.h"
#include "ksock.h"

#include "board/clock.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// IPv4 name resolution on the agent's loop. Addresses are in network order.

namespace zep {

// Gets the address, or none when no answer came in time or too many lookups have been queued since.
using resolve_callback = std::function<void(std::optional<in_addr_t>)>;

// A cached answer.
struct lookup_item {
    bool operator<(const lookup_item& other) const { return name < other.name; }

    std::string name;
    in_addr_t ip = 0;
    std::optional<board::time_point> expiry; // none for the names of the hosts file
};

// A pending lookup.
struct wait_item {
    std::string name;
    board::time_point deadline;
    std::optional<std::uint16_t> query_id; // none until the query has been sent
    resolve_callback callback;
};

struct resolver {
    explicit resolver(ksock_list& sockets) : registry(sockets) {}

    ksock_list& registry;
    int sock = -1;
    klist<lookup_item, KLIST_ASCENDING> cache;
    klist<wait_item> waits;
    std::vector<board::sock_address> nameservers;
};

// Reads the two files of the board, then makes and registers the resolver's socket. 0 or -1.
// Without a hosts path it stops after the nameservers, which is enough for the blocking form.
int resolver_start(resolver& names, std::string_view config_path, std::string_view hosts_path);

// The cached address of a name.
std::optional<in_addr_t> resolver_lookup(const resolver& names, std::string_view name);

// Queues a lookup, without looking into the cache.
void resolver_go(resolver& names, std::string_view name, resolve_callback callback);

// The same, blocking the whole agent until the answer or the time-out.
std::optional<in_addr_t> resolver_instant_go(resolver& names, std::string_view name, int timeout_seconds);

// Once a loop turn: expires answers and lookups, and sends the new queries.
void resolver_run(resolver& names);

} // namespace zep
