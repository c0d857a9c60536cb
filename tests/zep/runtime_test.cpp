/*
 * Checks the parts the program is built on, without a line or a server: the ordered list, the
 * state table, the timers, the socket registry and the command line. The timers run on a clock
 * that the test moves, and the sockets are local pairs. In both, the callbacks append letters to a
 * string that the helper returns and clears, so one comparison shows which of them ran, how often
 * and in what order.
 */
#include "tests/support/moved_clock.h"
#include "zep/src/ksock.h"
#include "zep/src/obj.h"
#include "zep/src/options.h"
#include "zep/src/state.h"

#include <gmock/gmock.h>

#include <climits>

namespace zep {
namespace {

using namespace std::literals;
using testing::ElementsAre;

// Compares the first character alone, so "5a" and "5b" are equal to the list but can still be told
// apart in the result.
struct keyed {
    bool operator<(const keyed& other) const { return name[0] < other.name[0]; }
    std::string name;
};

template <klist_type Type>
std::string sorted(std::initializer_list<const char*> names) {
    klist<keyed, Type> list;
    for (const char* name : names)
        klist_insert(list, std::make_unique<keyed>(keyed{name}));
    std::string order;
    for (const keyed& item : list)
        order += item.name + " ";
    return order;
}

TEST(klist, keeps_equal_keys_in_the_order_of_their_insertion) {
    EXPECT_EQ(sorted<KLIST_ASCENDING>({"5a", "3", "5b", "4"}), "3 4 5a 5b ");
    // Equal keys keep their order here too, so this is not simply the ascending list reversed.
    EXPECT_EQ(sorted<KLIST_DESCENDING>({"5a", "3", "5b", "4"}), "5a 5b 4 3 ");
}

TEST(klist, tells_items_apart_by_identity) {
    // All four have the same value; a comparison of values would take `stranger` for an item of
    // the list.
    int a = 1, b = 1, c = 1, stranger = 1;
    klist_of_refs<int> list;
    klist_push_back(list, &b);
    klist_push_back(list, &c);
    klist_push(list, &a);

    EXPECT_EQ(klist_next(list, b), &c);
    EXPECT_EQ(klist_next(list, c), nullptr);
    EXPECT_EQ(klist_next(list, stranger), nullptr);
    EXPECT_EQ(klist_remove(list, stranger), nullptr);
    // A callback that returns non-zero ends the walk with -1. It stops at b, so a and b have
    // become 2 and c is still 1.
    EXPECT_EQ(klist_do(list, [&](int& item) { return ++item, &item == &b ? 1 : 0; }), -1);
    EXPECT_THAT((std::array{a, b, c}), ElementsAre(2, 2, 1));
    EXPECT_EQ(klist_pop_back(list), &c);
    // Empties the list, rather than asking whether it is empty.
    klist_empty(list);
    EXPECT_EQ(klist_pop(list), nullptr);
}

TEST(state_step, moves_only_when_a_row_accepts) {
    struct door {
        int changes = 0;
    };
    using op = state_op<door, char, char>;
    using entry = state_entry<door, char, char>;
    const auto accept = [](door&) { return 0; };
    const auto count = [](door& d, char) { ++d.changes; };
    // A row holds the event, the action and the next state. The action for 'r' returns 1 and
    // thereby refuses the event.
    const op first[] = {{'r', [](door&) { return 1; }, 'B'}, {'s', accept, 'A'}, {'h', accept, 'B'}};
    const op second[] = {{'g', accept, 'B'}};
    // A row without an action hides the row for the same event in the base table.
    const op hidden[] = {{'h', nullptr}};
    // A state may have several entries: 'g' is found in the second one for 'A'.
    const entry base_entries[] = {{'A', first}, {'A', second}};
    const entry variant_entries[] = {{'A', hidden}};
    const state_handle<door, char, char> base{base_entries, count};
    const state_handle<door, char, char> variant{variant_entries, count, &base};

    door d;
    char state = 'A';
    // Three ways to be refused: by the action, by a hiding row, and for want of a row.
    for (const char refused : {'r', 'h', '?'})
        EXPECT_EQ(state_proc_event(variant, refused, state, d), -1) << refused;
    EXPECT_EQ(d.changes, 0);
    EXPECT_EQ(state_proc_event(variant, 's', state, d), 0);
    EXPECT_EQ(state_proc_event(variant, 'g', state, d), 0);
    EXPECT_EQ(state, 'B');
    // 's' leads from 'A' back to 'A' and still counts as a change.
    EXPECT_EQ(d.changes, 2);
}

class timers : public testing::Test {
protected:
    struct client : obj_header<timers> {
        using obj_header::obj_header;
    };

    // The letter and the result are template parameters, so each combination is a function of its
    // own that a timer can be told apart by.
    template <char Name, int Result = KTIMER_DONE>
    static int note(client& c) {
        c.parent.fired += Name;
        return Result;
    }

    // Destroys the object it was called for, so `c` must not be touched afterwards. It then asks
    // to be called again, which must come to nothing.
    static int destroy_client(client& c) {
        c.parent.one.reset();
        return KTIMER_AGAIN;
    }

    // Moves the clock in one step and runs the timers once, so several may be due in the same run.
    std::string after(std::chrono::microseconds time) {
        clock.advance(time);
        ktimer_run(set);
        return std::exchange(fired, {});
    }

    test::moved_clock clock;
    ktimer set;
    std::unique_ptr<client> one = std::make_unique<client>(*this);
    std::string fired;
};

TEST_F(timers, fire_once_their_moment_has_passed_in_the_order_armed) {
    EXPECT_EQ(ktimer_get_timeout(set), -1);
    ktimer_set(set, 100, note<'b'>, *one);
    ktimer_set(set, 100, note<'c'>, *one);
    ktimer_set(set, 50, note<'a'>, *one);
    ktimer_set(set, 10, note<'c'>, *one);
    ktimer_set(set, INT_MAX, note<'z'>, *one);
    // Takes away one of the two 'c' timers, the one due after 10 ms: nothing fires by 49.6 ms,
    // while the one due after 100 ms still does.
    ktimer_reset(set, note<'c'>, *one);

    EXPECT_EQ(after(49600us), "");
    // The 0.4 ms that remain are rounded up, as a timeout of 0 would make the caller spin.
    EXPECT_EQ(ktimer_get_timeout(set), 1);
    // At exactly 50 ms the timer is due but its moment has not passed yet.
    EXPECT_EQ(after(400us), "");
    EXPECT_EQ(after(51ms), "abc");
    // INT_MAX milliseconds are a little over 24.8 days, so 24 more days are not enough.
    EXPECT_EQ(after(24h * 24), "");
}

TEST_F(timers, that_repeat_catch_up_only_when_a_little_late) {
    ktimer_set(set, 1000, note<'r', KTIMER_AGAIN>, *one);
    // Due at 1, 2 and 3 s, and all three are made up for in one run; the next is at 4 s, 500 ms
    // away.
    EXPECT_EQ(after(3500ms), "rrr");
    EXPECT_EQ(ktimer_get_timeout(set), 500);
    // Now 9.5 s late, it fires once instead of ten times and counts its next second from here.
    EXPECT_EQ(after(10s), "r");
    EXPECT_EQ(ktimer_get_timeout(set), 1000);
}

TEST_F(timers, go_with_their_object_even_from_inside_a_callback) {
    client other(*this);
    ktimer_set(set, 10, destroy_client, *one);
    ktimer_set(set, 10, note<'x'>, *one);
    ktimer_set(set, 10, note<'o'>, other);
    // The first callback destroys `one`, so its 'x', due in the same run, is dropped, while the
    // timer of `other` is not affected.
    EXPECT_EQ(after(1s), "o");
    EXPECT_EQ(ktimer_get_timeout(set), -1);
}

class sockets : public testing::Test {
protected:
    // Takes one datagram off the queue and notes it; nothing is written to the socket.
    static int send_one(ksock& sock, sockets& self) {
        self.seen += "w" + klist_pop(sock.send_bufs)->data;
        return 0;
    }

    // Unregisters sockets while walking the registry, from inside a handler that ksock_run has
    // called, so ksock_unregister must leave both walks valid.
    static int give_up_all(ksock&, sockets& self) {
        self.seen += "r";
        for (ksock& sock : self.registry)
            ksock_unregister(self.registry, sock.fd.get());
        return 0;
    }

    static int note_error(ksock&, sockets& self) {
        self.seen += "e";
        return 0;
    }

    // The registry takes over one end. The other is kept in `peers`, because closing it would make
    // the registered end readable.
    int add_socket() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        peers.emplace_back(ends[1]);
        return ksock_register(registry, board::unique_fd(ends[0]), send_one, give_up_all, note_error, *this);
    }

    std::string one_pass() {
        // A timeout of 0: events that are there already are handled, and nothing is waited for.
        ksock_run(registry, 0);
        return std::exchange(seen, {});
    }

    ksock_list registry;
    std::vector<board::unique_fd> peers;
    std::string seen;
};

TEST_F(sockets, send_one_queued_datagram_a_pass) {
    const int fd = add_socket();
    EXPECT_EQ(ksock_send(registry, fd, "1"), 0);
    EXPECT_EQ(ksock_send(registry, fd, "2"), 0);
    EXPECT_EQ(ksock_send(registry, -1, "3"), -1);
    EXPECT_EQ(one_pass(), "w1");
    EXPECT_EQ(one_pass(), "w2");
    EXPECT_EQ(one_pass(), "");
}

TEST_F(sockets, that_a_handler_gave_up_get_no_further_events) {
    ksock_send(registry, add_socket(), "1");
    add_socket();
    // Closing the far ends makes both sockets readable, and the first has a datagram queued as
    // well. The first read handler gives up both, so neither the write nor the second read
    // follows.
    peers.clear();
    EXPECT_EQ(one_pass(), "r");
    EXPECT_TRUE(registry.empty());
}

cmd_options parse(std::vector<std::string> words) {
    words.insert(words.begin(), "zep");
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& word : words)
        argv.push_back(word.data());
    // The options are global, so the values of an earlier case would otherwise show through.
    options = {};
    return parse_cmd(static_cast<int>(argv.size()), argv.data());
}

TEST(command_line, keeps_the_last_value_and_passes_over_what_it_does_not_know) {
    const cmd_options cmd =
        parse({"-u", "100", "--no-such-option", "--u1", "101", "--p3=secret", "--gw-prefix2", "9", "-s"});
    EXPECT_THAT(cmd.s_dial_digits, ElementsAre("101", std::nullopt, std::nullopt, std::nullopt));
    EXPECT_THAT(cmd.s_password, ElementsAre("", "", "secret", ""));
    EXPECT_EQ(cmd.s_gw_prefix[1], "9");
    EXPECT_EQ(cmd.s_registrar, std::nullopt);
}

TEST(command_line, converts_numbers_by_each_options_own_rule) {
    // Bad input is handled differently by each option: 95 gives 101 and not the 97 set before, a
    // word gives the default of 10, and a number too large for an int becomes INT_MAX instead of
    // wrapping to 1.
    const struct {
        std::vector<std::string> words;
        int option_values::*value;
        int expected;
    } cases[] = {
        {{"--dtmf", "96"}, &option_values::gi_dtmf_pt, 96},
        {{"--dtmf", "97", "--dtmf", "95"}, &option_values::gi_dtmf_pt, 101},
        {{"--rereg-inval", "soon"}, &option_values::gi_register_retry_interval, 10},
        {{"--auto-idle", "4294967297"}, &option_values::gi_auto_idle, INT_MAX},
        {{"--tos", "0xb8"}, &option_values::gi_tos, 0xb8},
        {{"--gateway", "1"}, &option_values::gi_p2p, 1},
        {{"--gateway", "2"}, &option_values::gi_p2p, 0},
    };
    for (const auto& c : cases) {
        parse(c.words);
        EXPECT_EQ(options.*c.value, c.expected) << c.words.front() << " " << c.words.back();
    }
}

} // namespace
} // namespace zep
