#include "srv.h"

#include "log.h"

#include "board/bytes.h"
#include "board/paths.h"
#include "board/text.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zep {

std::vector<srv_record> SRV_RECORD;

namespace {

using board::read_be16;

constexpr std::string_view SIP_SERVICE = "_sip._udp";
constexpr std::size_t SRV_PORT_OFFSET = 4;
constexpr std::size_t SRV_TARGET_OFFSET = 6;

using channel_ptr = std::unique_ptr<std::remove_pointer_t<ares_channel>, decltype(&ares_destroy)>;

// A place in a DNS message. Names are compressed, so reading one needs the whole of it.
struct dns_cursor {
    std::size_t left() const { return message.size() - at; }

    std::string_view message;
    std::size_t at = 0;
};

struct resource_record {
    std::string owner;
    std::uint16_t type = 0;
    std::uint16_t dns_class = 0;
    dns_cursor data;
    std::size_t size = 0;
};

std::optional<std::string> read_name(dns_cursor& cursor) {
    const auto* message = reinterpret_cast<const unsigned char*>(cursor.message.data());
    char* name = nullptr;
    long size = 0;
    if (ares_expand_name(message + cursor.at, message, static_cast<int>(cursor.message.size()), &name,
                         &size) != ARES_SUCCESS)
        return std::nullopt;
    const std::unique_ptr<char, decltype(&ares_free_string)> owner(name, ares_free_string);
    cursor.at += size;
    return name;
}

bool srv_skip_question(dns_cursor& cursor) {
    if (!read_name(cursor) || cursor.left() < NS_QFIXEDSZ)
        return false;
    cursor.at += NS_QFIXEDSZ;
    return true;
}

std::optional<resource_record> read_rr(dns_cursor& cursor) {
    const auto owner = read_name(cursor);
    if (!owner) {
        LOG_TEXT("error: failed to expand query name");
        return std::nullopt;
    }
    if (cursor.left() < NS_RRFIXEDSZ) {
        LOG_TEXT("error: not enough data in DNS answer 1");
        return std::nullopt;
    }
    // Type, class, time to live and the size of the data.
    const std::string_view fields = cursor.message.substr(cursor.at, NS_RRFIXEDSZ);
    cursor.at += NS_RRFIXEDSZ;
    resource_record record{*owner, read_be16(fields, 0), read_be16(fields, 2), cursor, read_be16(fields, 8)};
    if (record.size > cursor.left()) {
        LOG_TEXT("error: not enough data in DNS answer 2");
        return std::nullopt;
    }
    cursor.at += record.size;
    return record;
}

srv_record* find_target(std::string_view name) {
    const auto found = std::find_if(SRV_RECORD.begin(), SRV_RECORD.end(), [name](const srv_record& known) {
        return board::iequals(known.name, name);
    });
    return found == SRV_RECORD.end() ? nullptr : &*found;
}

// False when the record is malformed.
bool parse_rr(const resource_record& record) {
    const auto& [message, start] = record.data;
    if (record.type == ns_t_srv) {
        dns_cursor name{message, start + SRV_TARGET_OFFSET};
        const auto target = record.size > SRV_TARGET_OFFSET ? read_name(name) : std::nullopt;
        if (!target || name.at > start + record.size) {
            LOG_TEXT("error: failed to expand SRV name");
            return false;
        }
        add_srv_record(*target, read_be16(message, start + SRV_PORT_OFFSET), INADDR_NONE,
                       read_be16(message, start));
    } else if (record.type == ns_t_a && record.size == sizeof(in_addr_t)) {
        if (srv_record* target = find_target(record.owner))
            target->ip = htonl(board::read_be32(message, start));
    }
    return true;
}

// False when the message is malformed.
bool parse_sections(std::string_view message) {
    if (message.size() < NS_HFIXEDSZ)
        return false;
    const int answers = read_be16(message, 6);
    const int authorities = read_be16(message, 8);
    const int additionals = read_be16(message, 10);
    LOG_VALUES("ancount: %i, nscount: %i, arcount: %i", answers, authorities, additionals);

    dns_cursor cursor{message, NS_HFIXEDSZ};
    if (!srv_skip_question(cursor))
        return false;
    for (int index = 0; index < answers + authorities + additionals; ++index) {
        const auto record = read_rr(cursor);
        if (!record)
            return false;
        if (index >= answers && index < answers + authorities)
            continue;
        if (record->dns_class != ns_c_in) {
            LOG_VALUES("error: unsupported dnsclass (%i) in DNS answer", record->dns_class);
            break;
        }
        if (!parse_rr(*record))
            return false;
    }
    return true;
}

void cares_callback(void* /*user*/, int status, int /*timeouts*/, unsigned char* answer, int size) {
    if (status == ARES_SUCCESS)
        srv_read_answer(std::string_view(reinterpret_cast<const char*>(answer), size));
    else
        LOG_VALUES("ares failed: %s", ares_strerror(status));
}

channel_ptr open_channel() {
    std::string config_path = board::path("/etc/resolv.conf");
    ares_options settings{.flags = ARES_FLAG_NOCHECKRESP, .resolvconf_path = config_path.data()};
    ares_channel channel = nullptr;
    if (ares_init_options(&channel, &settings, ARES_OPT_FLAGS | ARES_OPT_RESOLVCONF) != ARES_SUCCESS) {
        LOG_TEXT("error: failed to initialize ares");
        std::exit(-1);
    }
    return {channel, ares_destroy};
}

void run_until_done(ares_channel channel) {
    for (;;) {
        fd_set readers{};
        fd_set writers{};
        const int count = ares_fds(channel, &readers, &writers);
        if (count == 0)
            return;
        timeval limit{};
        if (::select(count, &readers, &writers, nullptr, ares_timeout(channel, nullptr, &limit)) < 0 &&
            errno != EINVAL && errno != EINTR) {
            std::perror("ares select");
            std::exit(-1);
        }
        ares_process(channel, &readers, &writers);
    }
}

std::optional<board::sock_address> server_at(std::size_t slot) {
    if (slot >= SRV_RECORD.size())
        return std::nullopt;
    return board::sock_address::ipv4(SRV_RECORD[slot].ip, SRV_RECORD[slot].port);
}

} // namespace

std::optional<board::sock_address> getsrvadr(std::string_view domain, int& kind) {
    const auto best = srv_ares(domain, SIP_SERVICE);
    if (best) {
        kind = SRV_KIND;
        LOG_VALUES("using SRV record: %s.%s:%i", SIP_SERVICE, domain, best->port());
    }
    return best;
}

std::optional<board::sock_address> srv_ares(std::string_view domain, std::string_view service) {
    SRV_RECORD.clear();
    const channel_ptr channel = open_channel();
    ares_query(channel.get(), strformat("%s.%s", service, domain).c_str(), ns_c_in, ns_t_srv, cares_callback,
               nullptr);
    run_until_done(channel.get());
    for (const srv_record& target : SRV_RECORD)
        LOG_VALUES("%s %s:%d priority=%d", target.name, board::dotted(target.ip), target.port,
                   target.priority);
    return get_primary_server();
}

std::optional<board::sock_address> getsrvaddress(std::string_view domain, std::string_view service) {
    return srv_ares(domain, service);
}

std::optional<board::sock_address> get_primary_server() {
    return server_at(0);
}

std::optional<board::sock_address> get_secondary_server() {
    return server_at(1);
}

void srv_read_answer(std::string_view answer) {
    SRV_RECORD.clear();
    if (parse_sections(answer))
        reorder_record();
    else
        SRV_RECORD.clear();
}

void add_srv_record(std::string_view name, int port, in_addr_t ip, int priority) {
    srv_record* target = find_target(name);
    if (!target && SRV_RECORD.size() == MAX_SRV_RECORDS)
        return;
    if (!target)
        target = &SRV_RECORD.emplace_back(srv_record{.name = std::string(name)});
    if (port > 0)
        target->port = port;
    if (ip != 0)
        target->ip = ip;
    if (priority > 0)
        target->priority = priority;
}

void reorder_record() {
    std::stable_sort(SRV_RECORD.begin(), SRV_RECORD.end(),
                     [](const srv_record& a, const srv_record& b) { return a.priority < b.priority; });
}

in_addr_t getaddress(std::string_view host) {
    if (is_ip(host))
        return board::parse_ipv4(host).value_or(INADDR_NONE);
    if (const auto ip = board::lookup_host(host))
        return *ip;
    LOG_VALUES("'%s' is unresolveable", host);
    std::exit(-1);
}

bool is_ip(std::string_view text) {
    const auto groups = board::split(text, ".");
    return groups.size() == 4 && std::count(text.begin(), text.end(), '.') == 3 &&
           std::all_of(groups.begin(), groups.end(),
                       [](std::string_view group) { return group.size() <= 3 && board::is_decimal(group); });
}

} // namespace zep
