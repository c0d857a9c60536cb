/*
 * Drives the resolver and the SRV reader with hand-made DNS messages. In the resolver tests a UDP
 * socket on the loopback plays the nameserver: look_up starts a lookup and returns the query that
 * arrives there, deliver sends an answer back to where that query came from, and pass moves the
 * clock and runs the resolver. The callbacks of finished lookups collect in results, in order of
 * completion. The SRV tests need no socket; they hand a message to srv_read_answer and examine the
 * global state that it leaves.
 */
#include "zep/src/resolv.h"
#include "zep/src/srv.h"

#include "board/bytes.h"
#include "board/format.h"
#include "board/text.h"
#include "tests/support/moved_clock.h"
#include "tests/support/scratch_board.h"

#include <gmock/gmock.h>

#include <future>
#include <map>
#include <set>
#include <thread>

// What needs a moved clock or an answer that no real server gives. tests/system/test_dns.py has the rest.

namespace zep {
namespace {

using namespace std::literals;
using board::be16;
using board::be32;
using board::sock_address;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

constexpr int TYPE_A = 1;
constexpr int TYPE_CNAME = 5;
constexpr int TYPE_SRV = 33;

in_addr_t ip(std::string_view dotted) {
    return board::parse_ipv4(dotted).value();
}

// Each label is preceded by its length and the name ends with a zero byte: pbx.test becomes
// \3pbx\4test\0.
std::string dns_name(std::string_view name) {
    std::string labels;
    for (const auto label : board::split(name, "."))
        labels += static_cast<char>(label.size()) + std::string(label);
    return labels + '\0';
}

std::string record(std::string_view owner, int type, const std::string& data) {
    // After the type come class 1 (IN), a lifetime of 60 seconds and the length of the data. The
    // lifetime is far below the hour for which the resolver is expected to keep an answer.
    return dns_name(owner) + be16(type) + be16(1) + be32(60) + be16(data.size()) + data;
}

std::string a_record(std::string_view owner, std::string_view address) {
    // The address is in network order and be32 writes a host number, so ntohl comes first; the
    // bytes then read 192, 0, 2, 1.
    return record(owner, TYPE_A, be32(ntohl(ip(address))));
}

std::string service_record(int priority, int port, std::string_view target) {
    // The zero between priority and port is the weight.
    return record("_sip._udp.test", TYPE_SRV, be16(priority) + be16(0) + be16(port) + dns_name(target));
}

int id_of(const std::string& message) {
    return board::read_be16(message, 0);
}

std::string answer(int id, std::string_view name, std::initializer_list<std::string> records) {
    // 0x8180 marks a response without error, with recursion desired and available. One question
    // and the number of records follow, and be32(0) fills the counts of both remaining sections.
    std::string message = be16(id) + be16(0x8180) + be16(1) + be16(records.size()) + be32(0) +
                          dns_name(name) + be16(TYPE_A) + be16(1);
    for (const std::string& each : records)
        message += each;
    return message;
}

class resolver_test : public testing::Test {
protected:
    resolver_test() {
        // Port 0 lets the kernel choose a free port, which start_with_our_server then reads back
        // from the socket.
        const auto loopback = sock_address::ipv4(htonl(INADDR_LOOPBACK), 0);
        EXPECT_EQ(::bind(server.get(), loopback.get(), loopback.size()), 0);
    }

    int start(std::string_view config, std::string_view hosts) {
        test::write_board_file("/etc/resolv.conf", config);
        test::write_board_file("/etc/hosts", hosts);
        return resolver_start(names, "/etc/resolv.conf", "/etc/hosts");
    }

    void start_with_our_server() {
        ASSERT_EQ(start("", ""), 0);
        // The server is put in directly, because an entry of resolv.conf gets port 53 and ours has
        // another.
        names.nameservers = {sock_address::of_socket(server.get())};
    }

    // The query as the server gets it.
    std::string look_up(std::string_view name) {
        resolver_go(names, name,
                    [this](auto found) { results.push_back(found ? board::dotted(*found) : "failed"); });
        resolver_run(names);
        ksock_run(sockets, -1);
        std::string query(512, '\0');
        // The receive also notes the sender in client, where deliver sends its answers. A name
        // looked up through this helper must still cause a query, or there is nothing to receive.
        query.resize(board::receive_from(server.get(), query.data(), query.size(), client));
        return query;
    }

    void deliver(const std::string& message) {
        board::send_to(server.get(), message, client);
        ksock_run(sockets, -1);
    }

    void pass(std::chrono::seconds time) {
        clock.advance(time);
        // Moving the clock alone changes nothing; timeouts and expiry take effect when the
        // resolver runs.
        resolver_run(names);
    }

    test::moved_clock clock;
    ksock_list sockets;
    // The resolver is built on the socket list, so the list must be declared before it and outlive
    // it.
    resolver names{sockets};
    board::unique_fd server{::socket(AF_INET, SOCK_DGRAM, 0)};
    sock_address client;
    std::vector<std::string> results;
};

TEST_F(resolver_test, takes_ten_nameservers_and_the_first_name_of_each_host_for_good) {
    std::string config = "search lan\n\nnameserver ::1\nnameserver 10.9.9.9" + std::string(80, ' ') + "\n";
    for (int host = 1; host <= 11; ++host)
        config += board::strformat("NameServer\t10.0.0.%d\n", host);
    // pbx has two addresses and the first wins. The last line has no line end and must still be
    // read.
    ASSERT_EQ(start(config, "#10.0.0.1 old\n::1 six\n10.0.0.2 pbx alias\n10.0.0.3 pbx\n10.0.0.4 last"), 0);

    ASSERT_EQ(names.nameservers.size(), 10);
    EXPECT_EQ(names.nameservers.front().text(), "10.0.0.1:53");
    // Entries from the hosts file outlast the hour after which a received answer is dropped.
    pass(1000h);
    EXPECT_EQ(resolver_lookup(names, "pbx"), ip("10.0.0.2"));
    EXPECT_EQ(resolver_lookup(names, "last"), ip("10.0.0.4"));
    for (const auto* unknown : {"old", "six", "alias"})
        EXPECT_FALSE(resolver_lookup(names, unknown)) << unknown;
}

TEST_F(resolver_test, does_not_start_without_either_file) {
    EXPECT_EQ(resolver_start(names, "/etc/resolv.conf", "/etc/hosts"), -1);
    test::write_board_file("/etc/resolv.conf", "");
    EXPECT_EQ(resolver_start(names, "/etc/resolv.conf", "/etc/hosts"), -1);
}

TEST_F(resolver_test, one_answer_completes_every_wait_for_the_name_and_lasts_an_hour) {
    start_with_our_server();
    const std::string query = look_up("pbx.test");
    // The id in the first two bytes varies and is cut off. What is left asks for recursion, with
    // one question of type A and class IN.
    EXPECT_EQ(query.substr(2), "\1\0\0\1\0\0\0\0\0\0\3pbx\4test\0\0\1\0\1"s);
    look_up("pbx.test");
    look_up("other.test");
    deliver(answer(id_of(query), "pbx.test",
                   {a_record("pbx.test", "192.0.2.1"), a_record("pbx.test", "192.0.2.2")}));
    // The answer bears the id of the first query, yet completes both waits for the name, each with
    // the first of the two addresses; other.test goes on waiting.
    EXPECT_THAT(results, ElementsAre("192.0.2.1", "192.0.2.1"));

    pass(1h);
    EXPECT_EQ(resolver_lookup(names, "pbx.test"), ip("192.0.2.1"));
    pass(1s);
    // At exactly one hour the answer still holds. A second later it is allowed one more run of the
    // resolver before it must be gone.
    pass(0s);
    EXPECT_FALSE(resolver_lookup(names, "pbx.test"));
}

TEST_F(resolver_test, fails_after_a_minute_of_answers_that_do_not_count) {
    start_with_our_server();
    const int id = id_of(look_up("pbx.test"));
    const int other_id = id_of(look_up("other.test"));
    // In turn: nothing, too little for a header, the id of a different lookup, and a proper reply
    // without an address.
    deliver("");
    deliver("junk");
    deliver(answer(other_id, "pbx.test", {a_record("pbx.test", "192.0.2.66")}));
    deliver(answer(id, "pbx.test", {record("pbx.test", TYPE_CNAME, dns_name("nowhere.test"))}));
    pass(60s);
    EXPECT_THAT(results, IsEmpty());
    // At 60 seconds the lookups still wait and at 61 both have failed. An answer that comes after
    // that is not stored either.
    pass(1s);
    EXPECT_THAT(results, ElementsAre("failed", "failed"));

    deliver(answer(id, "pbx.test", {a_record("pbx.test", "192.0.2.1")}));
    EXPECT_FALSE(resolver_lookup(names, "pbx.test"));
}

TEST_F(resolver_test, a_flood_of_names_displaces_the_oldest_lookups_and_answers_but_no_host) {
    ASSERT_EQ(start("", "10.0.0.2 pbx"), 0);
    names.nameservers = {sock_address::of_socket(server.get())};
    const auto name = [](int number) { return board::strformat("host%d.test", number); };
    // The 257 names are one more than the 256 answers kept, so the oldest goes. They take 257
    // seconds in all, well within the hour, so age cannot be the reason.
    for (int number = 0; number < 257; ++number) {
        deliver(answer(id_of(look_up(name(number))), name(number), {a_record(name(number), "192.0.2.1")}));
        pass(1s);
    }
    EXPECT_FALSE(resolver_lookup(names, name(0)));
    EXPECT_TRUE(resolver_lookup(names, name(1)));
    EXPECT_TRUE(resolver_lookup(names, "pbx"));

    results.clear();
    std::map<int, int> ids;
    // These 129 lookups are one more than the 128 that can wait. Number 257 fails to make room,
    // while 258 is still waiting and gets its answer.
    for (int number = 257; number < 257 + 129; ++number)
        ids[number] = id_of(look_up(name(number)));
    deliver(answer(ids[258], name(258), {a_record(name(258), "192.0.2.2")}));
    EXPECT_THAT(results, ElementsAre("failed", "192.0.2.2"));
}

// RFC 5452, 9.2: whoever can foretell the id can answer in the nameserver's place.
TEST_F(resolver_test, numbers_its_queries_unforeseeably) {
    start_with_our_server();
    std::set<int> ids;
    int steps = 0;
    for (int previous = -1, query = 0; query < 32; ++query) {
        const int id = id_of(look_up(board::strformat("host%d.test", query)));
        // Counts ids that are one above the previous, with 65535 followed by 0. A few such steps
        // or repeats may happen by chance, so the limits below leave some room.
        steps += id == ((previous + 1) & 0xFFFF);
        ids.insert(previous = id);
    }
    EXPECT_GT(ids.size(), 28U);
    EXPECT_LT(steps, 4);
}

// A datagram that fails its checksum makes a socket readable, and is then gone.
TEST_F(resolver_test, is_not_held_up_by_a_socket_that_has_nothing_after_all) {
    start_with_our_server();
    look_up("pbx.test");
    ksock& sock = *ksock_find(sockets, names.sock);
    std::promise<void> returned;
    std::thread reader([&] {
        // look_up has already taken the query and no answer was sent, so the socket is empty here.
        // The handler runs in its own thread, as a blocking read would otherwise stop the test
        // itself.
        sock.on_read(sock);
        returned.set_value();
    });
    const bool in_time = returned.get_future().wait_for(2s) == std::future_status::ready;
    // Without this datagram a blocked reader would not return, and join would wait for ever.
    if (!in_time)
        board::send_to(server.get(), "set free", client); // the reader, which still waits
    reader.join();
    EXPECT_TRUE(in_time);
}

TEST(srv, an_address_belongs_to_the_target_of_the_same_name_only) {
    // One target is the beginning of the other, so only a comparison of whole names, regardless of
    // case, gives the address to the right one. The records come out by priority, 10 before 20,
    // and a target without an address has INADDR_NONE.
    srv_read_answer(
        answer(0, "_sip._udp.test",
               {service_record(20, 5070, "pbx.test"), service_record(10, 5080, "pbx.test.example"),
                a_record("PBX.test.example", "192.0.2.1")}));
    EXPECT_THAT(SRV_RECORD, ElementsAre(FieldsAre("pbx.test.example", ip("192.0.2.1"), 5080, 10),
                                        FieldsAre("pbx.test", INADDR_NONE, 5070, 20)));
}

TEST(srv, a_malformed_answer_fails_the_lookup) {
    const std::string good = service_record(10, 5060, "pbx.test");
    const std::string whole = answer(0, "_sip._udp.test", {good, a_record("pbx.test", "192.0.2.1")});
    // Both answers start with a good record, which must not survive the bad one after it: the
    // first has data too short for an SRV record, the second a compressed name that points to
    // offset 255, beyond the end of the message.
    std::vector<std::string> malformed = {
        answer(0, "_sip._udp.test", {good, record("_sip._udp.test", TYPE_SRV, "\0\1"s)}),
        answer(0, "_sip._udp.test", {good, record("_sip._udp.test", TYPE_SRV, "\0\1\0\0\0\1\xC0\xFF"s)}),
    };
    // Each proper prefix of a valid answer is tried, the empty one included.
    for (std::size_t size = 0; size < whole.size(); ++size)
        malformed.push_back(whole.substr(0, size));

    for (const std::string& message : malformed) {
        srv_read_answer(message);
        EXPECT_FALSE(get_primary_server()) << testing::PrintToString(message);
    }
}

} // namespace
} // namespace zep
