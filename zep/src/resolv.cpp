#include "resolv.h"

#include "log.h"

#include "board/bytes.h"
#include "board/files.h"
#include "board/random.h"
#include "board/text.h"

#include <ares.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zep {
namespace {

constexpr std::size_t MAX_NAMESERVERS = 10;
constexpr std::size_t MAX_LINE_LENGTH = 99; // with its line end
constexpr std::size_t MAX_ANSWER_SIZE = 4096;
constexpr std::chrono::seconds LOOKUP_TIMEOUT{60};
constexpr std::chrono::hours CACHE_LIFETIME{1};

// Strangers choose names too, by the Via of a request. Beyond these numbers the oldest make room.
constexpr int MAX_WAITS = 128;
constexpr int MAX_CACHED_ANSWERS = 256;

struct dns_answer {
    // Whether this is about `name`, be it the official name or an alias.
    bool covers(const std::string& name) const {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    std::uint16_t id = 0;
    in_addr_t ip = 0;
    std::vector<std::string> names;
};

struct datagram {
    std::string data;
    board::sock_address source;
};

// The first line of `text` with its line end, taken off it.
std::string_view take_line(std::string_view& text) {
    const std::string_view line = text.substr(0, std::min(text.find('\n'), text.size()) + 1);
    text.remove_prefix(line.size());
    return line;
}

std::pair<std::string_view, std::string_view> first_two_words(std::string_view line) {
    auto words = board::split(line, " \t\r\n");
    words.resize(2);
    return {words[0], words[1]};
}

void load_nameservers(resolver& names, std::string_view text) {
    while (!text.empty() && names.nameservers.size() < MAX_NAMESERVERS) {
        const std::string_view line = take_line(text);
        LOG_VALUES("line = %s", line);
        if (line.size() > MAX_LINE_LENGTH) {
            LOG_TEXT("the config line is too long!");
            continue;
        }
        const auto [keyword, address] = first_two_words(line);
        LOG_VALUES("%s:%s", keyword, address);
        if (const auto ip = board::parse_ipv4(address); ip && board::iequals(keyword, "nameserver"))
            names.nameservers.push_back(board::sock_address::ipv4(*ip, NS_DEFAULTPORT));
    }
}

void remember(resolver& names, std::string_view name, in_addr_t ip, std::optional<board::time_point> expiry) {
    klist_insert(names.cache, std::make_unique<lookup_item>(lookup_item{std::string(name), ip, expiry}));
}

void cache_answer(resolver& names, std::string_view name, in_addr_t ip) {
    if (resolver_lookup(names, name))
        return;
    int answers = 0;
    const lookup_item* oldest = nullptr;
    for (const lookup_item& item : names.cache) {
        if (!item.expiry)
            continue;
        ++answers;
        if (!oldest || item.expiry < oldest->expiry)
            oldest = &item;
    }
    if (answers >= MAX_CACHED_ANSWERS)
        klist_remove(names.cache, *oldest);
    remember(names, name, ip, board::now() + CACHE_LIFETIME);
}

void load_hosts(resolver& names, std::string_view text) {
    while (!text.empty()) {
        const std::string_view line = take_line(text);
        if (line.starts_with('#'))
            continue;
        if (line.size() > MAX_LINE_LENGTH) {
            LOG_TEXT("hosts file line too long!");
            continue;
        }
        const auto [address, name] = first_two_words(line);
        if (const auto ip = board::parse_ipv4(address); ip && !name.empty())
            remember(names, name, *ip, std::nullopt);
    }
}

// Has send(query, nameserver) ask every nameserver, unless DNS cannot express the name. The query's id, which
// nobody may foretell, or anybody could answer in the nameserver's place (RFC 5452, 9.2).
template <class Send>
std::uint16_t ask_nameservers(const resolver& names, const std::string& name, Send send) {
    constexpr int recursion_desired = 1;
    const auto id = static_cast<std::uint16_t>(board::random_u32());
    unsigned char* query = nullptr;
    int size = 0;
    if (ares_mkquery(name.c_str(), ns_c_in, ns_t_a, id, recursion_desired, &query, &size) != ARES_SUCCESS)
        return id;
    const std::unique_ptr<unsigned char, decltype(&ares_free_string)> owner(query, ares_free_string);
    for (const board::sock_address& nameserver : names.nameservers)
        send(std::string_view(reinterpret_cast<const char*>(query), size), nameserver);
    return id;
}

// Not into gs_buffer: a blocking lookup may run inside a handler that is still reading that.
ssize_t receive_into(int fd, datagram& received) {
    received.data.assign(MAX_ANSWER_SIZE, '\0');
    const ssize_t size = board::receive_from(fd, received.data.data(), received.data.size(), received.source);
    if (size >= 0)
        received.data.resize(size);
    return size;
}

// A socket that poll has found readable may have nothing after all, when the datagram failed its checksum;
// the sockets never block, so that this cannot stall the agent.
bool is_nothing_yet(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

std::optional<datagram> receive(int fd) {
    datagram received;
    if (receive_into(fd, received) >= 0)
        return received;
    if (!is_nothing_yet(errno))
        LOG_VALUES("recv error:%m");
    return std::nullopt;
}

// None unless one of our nameservers gives an address.
std::optional<dns_answer> parse_answer(const resolver& names, const datagram& received) {
    const auto& servers = names.nameservers;
    if (std::find(servers.begin(), servers.end(), received.source) == servers.end())
        return std::nullopt;
    hostent* host = nullptr;
    if (ares_parse_a_reply(reinterpret_cast<const unsigned char*>(received.data.data()),
                           static_cast<int>(received.data.size()), &host, nullptr, nullptr) != ARES_SUCCESS)
        return std::nullopt;
    const std::unique_ptr<hostent, decltype(&ares_free_hostent)> owner(host, ares_free_hostent);
    if (!host->h_addr_list[0])
        return std::nullopt;

    dns_answer answer{.id = board::read_be16(received.data, 0)};
    std::memcpy(&answer.ip, host->h_addr_list[0], sizeof answer.ip);
    answer.names.emplace_back(board::view(host->h_name));
    for (char** alias = host->h_aliases; *alias; ++alias)
        answer.names.emplace_back(*alias);
    return answer;
}

bool wait_item_search_cmp(const wait_item& wait, const dns_answer& answer) {
    return answer.covers(wait.name);
}

bool has_asked_for(const wait_item& wait, const dns_answer& answer) {
    return wait.query_id == answer.id && wait_item_search_cmp(wait, answer);
}

bool lookup_item_timeout_cmp(const lookup_item& item) {
    return item.expiry && *item.expiry < board::now();
}

bool wait_item_timeout_cmp(const wait_item& wait) {
    return wait.deadline < board::now();
}

int resolv_send(ksock& sock, resolver& /*names*/) {
    const auto query = klist_pop(sock.send_bufs);
    if (board::send_to(sock.fd.get(), query->data, query->addr) < 0) {
        LOG_VALUES("send error:%m");
        return -1;
    }
    return 0;
}

int resolv_recv(ksock& sock, resolver& names) {
    const auto received = receive(sock.fd.get());
    if (!received)
        return -1;
    if (received->data.empty()) {
        LOG_TEXT("recv 0 byte!");
        return -1;
    }
    const auto answer = parse_answer(names, *received);
    if (!answer || !klist_search(names.waits, has_asked_for, *answer))
        return 0;
    while (const auto wait = klist_remove_get(names.waits, wait_item_search_cmp, *answer)) {
        cache_answer(names, wait->name, answer->ip);
        wait->callback(answer->ip);
    }
    return 0;
}

int resolv_error(ksock& /*sock*/, resolver& /*names*/) {
    return 0;
}

// The next datagram, or none once the deadline has passed or the socket fails.
std::optional<datagram> receive_before(int fd, board::time_point deadline) {
    for (;;) {
        const int error = board::wait_for_socket(fd, POLLIN, deadline);
        if (error == ETIMEDOUT) {
            LOG_TEXT(" resolve timeout");
            return std::nullopt;
        }
        if (error != 0) {
            LOG_VALUES("poll error:%s", std::strerror(error));
            return std::nullopt;
        }
        datagram received;
        if (receive_into(fd, received) >= 0)
            return received;
        if (!is_nothing_yet(errno)) {
            LOG_VALUES("recv error:%m");
            return std::nullopt;
        }
    }
}

} // namespace

int resolver_start(resolver& names, std::string_view config_path, std::string_view hosts_path) {
    const auto config = board::read_file(config_path);
    if (!config) {
        LOG_VALUES("open config file error:%m");
        return -1;
    }
    load_nameservers(names, *config);
    if (hosts_path.empty())
        return 0;

    const auto hosts = board::read_file(hosts_path);
    if (!hosts) {
        LOG_VALUES("open hosts file error:%m");
        return -1;
    }
    load_hosts(names, *hosts);

    board::unique_fd sock = board::open_socket(AF_INET, SOCK_DGRAM);
    if (!sock) {
        LOG_TEXT("create resolver socket error!");
        return -1;
    }
    names.sock =
        ksock_register(names.registry, std::move(sock), resolv_send, resolv_recv, resolv_error, names);
    return 0;
}

std::optional<in_addr_t> resolver_lookup(const resolver& names, std::string_view name) {
    const auto* found =
        klist_search(names.cache, [name](const lookup_item& item) { return item.name == name; });
    return found ? std::optional(found->ip) : std::nullopt;
}

void resolver_go(resolver& names, std::string_view name, resolve_callback callback) {
    klist_push_back(names.waits,
                    std::make_unique<wait_item>(wait_item{.name = std::string(name),
                                                          .deadline = board::now() + LOOKUP_TIMEOUT,
                                                          .callback = std::move(callback)}));
}

std::optional<in_addr_t> resolver_instant_go(resolver& names, std::string_view name, int timeout_seconds) {
    if (names.nameservers.empty())
        return std::nullopt;
    const board::unique_fd sock = board::open_socket(AF_INET, SOCK_DGRAM);
    if (!sock) {
        LOG_VALUES("socket create error:%m");
        std::exit(-1);
    }
    wait_item wait{.name = std::string(name),
                   .deadline = board::now() + std::chrono::seconds(timeout_seconds)};
    wait.query_id = ask_nameservers(names, wait.name, [&](std::string_view query, const auto& nameserver) {
        board::send_to(sock.get(), query, nameserver);
    });
    while (const auto received = receive_before(sock.get(), wait.deadline)) {
        if (const auto answer = parse_answer(names, *received); answer && has_asked_for(wait, *answer)) {
            cache_answer(names, name, answer->ip);
            return answer->ip;
        }
    }
    return std::nullopt;
}

void resolver_run(resolver& names) {
    klist_remove_get(names.cache, lookup_item_timeout_cmp);
    while (const auto wait = klist_remove_get(names.waits, wait_item_timeout_cmp))
        wait->callback(std::nullopt);
    while (names.waits.count() > MAX_WAITS)
        klist_pop(names.waits)->callback(std::nullopt);
    for (wait_item& wait : names.waits) {
        if (wait.query_id)
            continue;
        wait.query_id =
            ask_nameservers(names, wait.name, [&](std::string_view query, const auto& nameserver) {
                ksock_sendto(names.registry, names.sock, query, nameserver);
            });
    }
}

} // namespace zep
