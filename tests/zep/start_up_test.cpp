#include "zep_test.h"

#include "board/syscfg.h"
#include "tests/support/scratch_board.h"
#include "zep/sip_stack/timers.h"
#include "zep/src/phone_config.h"
#include "zep/src/phone_trans.h"

#include <csignal>

namespace test {
namespace {

using namespace testing;
using board::strformat;

struct start_up : zep_test {
    // Each group as the ids of its lines and the users of its accounts: "1 2 : 100 101 , 102".
    texts layout() {
        texts groups;
        for (const zep::group& grp : phone().st_groups) {
            std::string text;
            for (const zep::line& ln : grp.st_lines)
                text += strformat("%d ", ln.i_line_id);
            for (const zep::alias& account : grp.st_aliases) {
                text += &account == klist_first(grp.st_aliases) ? ":" : " ,";
                for (const zep::contact& identity : account.st_contacts)
                    text += " " + identity.s_dial_digits;
            }
            groups.push_back(text);
        }
        return groups;
    }

    zep::alias& account() { return *klist_first(line().parent.st_aliases); }
};

TEST_F(start_up, makes_a_line_for_each_channel_that_is_there) {
    line_count = 3;
    const std::pair<const char*, const char*> cases[] = {
        {"", "3 2 1 : 100"},
        {"--u3 102 --ui /tmp/.zepui%d", "3 2 1 : 100 102"},
        {"--mg /tmp/mg0", "1 : 100"},
        {"--no-ui --ui /tmp/.zepui0 --mg /tmp/mg7", "0 : 100"},
    };
    for (const auto& [arguments, expected] : cases) {
        start(arguments);
        EXPECT_THAT(layout(), ElementsAre(expected)) << arguments;
    }
    EXPECT_EQ(zep::with_index("/tmp/%s%n%d", 3), "/tmp/%s%n3");
}

TEST_F(start_up, fails_without_what_it_needs) {
    for (const char* arguments : {"-u 100", "-s 127.0.0.1", "-s 127.0.0.1 -u 100 --no-ui", "--syscfg"})
        EXPECT_EQ(start_bare(arguments), -1) << arguments;
    board::setsyscfg("SIP_GROUP_NUM", "2000000000");
    EXPECT_EQ(start_bare("--syscfg"), -1);
}

TEST_F(start_up, puts_addresses_in_the_place_of_names_when_asked) {
    const std::string name = "a-registrar-whose-name-is-rather-long.example.org";
    write_board_file("/etc/hosts", "127.0.0.1 " + name + "\n");
    const std::string port = server.address().substr(server.address().find(':'));
    ASSERT_EQ(start_bare("-u 100 --proxy " + name + port), 0);
    EXPECT_EQ(server.take_request("REGISTER").header("To"), "<sip:100@" + name + ">");
    ASSERT_EQ(start_bare("-u 100 --non-domain --trunk-gw " + name + " --proxy " + name + port), 0);
    EXPECT_EQ(server.take_request("REGISTER").uri(), "sip:" + server.address());
    EXPECT_EQ(account().s_trunk_gw, "127.0.0.1");
}

TEST_F(start_up, builds_groups_from_the_store) {
    start_from_store(
        {
            {"SIP_REGISTRAR", server.address()},
            {"SIP_GROUP_NUM", "3"},
            {"SIP_LINE1_GROUP", "0"},
            {"SIP_LINE3_GROUP", "1"},
            {"SIP_CONTACT0_GROUP", "0"},
            {"SIP_CONTACT0_DIAL_DIGITS_2", "100"},
            {"SIP_CONTACT0_DIAL_DIGITS_4", "101"},
            {"SIP_CONTACT0_CALL_WAIT", ""},
            {"SIP_CONTACT0_EXPIRED", "60"},
            {"SIP_CONTACT1_GROUP", "2"},
            {"SIP_CONTACT1_DIAL_DIGITS", "disabled"},
            {"SIP_CONTACT1_DISABLE", "1"},
            {"SIP_CONTACT2_GROUP", "2"},
            {"SIP_CONTACT3_GROUP", "3"},
            {"SIP_CONTACT3_DIAL_DIGITS", "nowhere"},
            {"SIP_CONTACT4_GROUP", "1"},
            {"SIP_CONTACT4_DIAL_DIGITS", "400"},
            {"SIP_CONTACT19_GROUP", "0"},
            {"SIP_CONTACT19_DIAL_DIGITS", "190"},
            {"SIP_CONTACT19_PROXY", "other.example:5070"},
            {"DTMF_PAYLOAD_TYPE", "90"},
            {"SIP_STUN_SERVER", "127.0.0.1"},
            {"SIP_NAT_TRAVERSAL", "NONE"},
            {"SIP_PORTFWD_GW", "192.0.2.1"},
            {"VENID", "acme"},
        },
        "--agent x");
    EXPECT_THAT(layout(), ElementsAre("4 : 400", "1 2 : 100 101 , 190"));
    EXPECT_EQ(account().pst_current_contact->i_index, 1);
    EXPECT_FALSE(account().i_call_wait);
    const zep::alias& last = *group_get_alias_by_id(line().parent, 19);
    EXPECT_EQ(last.s_server + " " + last.s_home_domain, "other.example:5070 other.example");
    EXPECT_EQ(zep::options.gi_dtmf_pt, 96);

    texts contacts;
    for (const sip_text& request : server.take_all()) {
        contacts.push_back(request.header("Contact"));
        EXPECT_EQ(request.header("User-Agent"), "ACME");
    }
    EXPECT_THAT(contacts, ElementsAre("<sip:400@192.0.2.1>;expires=300", "<sip:100@192.0.2.1>;expires=60",
                                      "<sip:101@192.0.2.1>;expires=60"));
}

TEST_F(start_up, names_itself_only_with_a_name) {
    const std::pair<const char*, const char*> cases[] = {
        {"--agent box", "BOX"}, {"--agent=", "VRN SIP"}, {"", "VRN SIP"}};
    for (const auto& [arguments, expected] : cases) {
        start(arguments);
        EXPECT_EQ(server.take_request("REGISTER").header("User-Agent"), expected) << arguments;
    }
    for (const char* vendor : {"", "acme"}) {
        settings keys = account_keys(0, "100", server);
        keys["VENID"] = vendor;
        start_from_store(keys, "--agent x");
        EXPECT_EQ(server.take_request("REGISTER").header("User-Agent"), *vendor ? "ACME" : "VRN SIP");
    }
}

TEST_F(start_up, is_ready_at_once_without_a_registrar) {
    start("-e 0");
    EXPECT_THAT(channel().take(), ElementsAre("RSIP", "SVRD", "SVRD0"));
    EXPECT_THAT(server.take_summary(), IsEmpty());

    board::setsyscfg("@eth0_ip", "127.0.0.9");
    for (const char* arguments : {"--p2p", "--gateway 1"}) {
        ASSERT_EQ(start_bare(arguments), 0);
        EXPECT_THAT(layout(), ElementsAre("1 : 127.0.0.9"));
        EXPECT_EQ(channel().take(), zep::options.gi_gateway ? texts{"RSIP"} : (texts{"RSIP", "SVRD2"}));
    }
    start_from_store({{"SIP_GROUP_NUM", "1"}, {"SIP_P2P_ENABLE", "1"}});
    EXPECT_THAT(channel().take(), ElementsAre("RSIP", "SVRD2"));
    EXPECT_EQ(leftovers(), "");
}

TEST_F(start_up, keeps_the_timer_keys_within_their_ranges) {
    const struct {
        const char* key;
        const char* text;
        const int& value;
        int expected;
    } cases[] = {
        {"RETRANSMIT_T1", "0x100", zep::retransmit_t1, 256},
        {"RETRANSMIT_T1", "150", zep::retransmit_t1, 500},
        {"RETRANSMIT_T2", "8000", zep::retransmit_t2, 8000},
        {"INVITE_TS_EXP", "400", zep::invite_ts_exp, 180'000},
        {"INVITE_TS_EXP", "", zep::invite_ts_exp, 32'000},
        {"NON_INVITE_TS_EXP", "4294970", zep::non_invite_ts_exp, 32'000},
        {"UNANSWER_EXP", "20", zep::options.unanswer_exp, 32'000},
        {"UNANSWER_FW_EXP", "5", zep::options.unanswer_fw_exp, 5000},
        {"CALLEE_UNANSWER_EXP", "15", zep::options.gi_caller_drop_call_exp, 0},
        {"CALLEE_UNANSWER_EXP", "4294990", zep::options.gi_caller_drop_call_exp, INT_MAX},
        {"SIP_KEEPALIVE_INTERVAL", "0", zep::options.keepalive_exp, 10},
    };
    for (const auto& [key, text, value, expected] : cases) {
        board::setsyscfg(key, text);
        start();
        EXPECT_EQ(value, expected) << key << "=" << text;
    }
}

TEST_F(start_up, asks_for_its_public_address_before_anything_else) {
    sip_peer stun(*this);
    start("-x " + stun.address());
    advance(9s);
    EXPECT_THAT(stun.take_other_datagrams(), SizeIs(3));
    EXPECT_THAT(server.take_summary(), IsEmpty());
    EXPECT_EQ(media.connection_count(), 0);
}

struct main_loop : zep_test {};

TEST_F(main_loop, hangs_up_every_call_on_a_stop_signal_and_ends_when_they_are_answered) {
    line_count = 3;
    start_ready();
    ASSERT_EQ(zep::app_catch_stop_signals(agent()), 0);
    const auto line_in = [&](zep::line_state wanted) {
        for (int index = 0;; ++index)
            if (state(index) == wanted)
                return index;
    };
    sip_dialog answered = server.call("100");
    const int answering = line_in(zep::LS_RINGING);
    channel(answering).send("hd");
    answered.take_response(SIP_OK);
    answered.ack();
    const int dialling = line_in(zep::LS_IDLE);
    channel(dialling).send("hd");
    channel(dialling).send("200");
    sip_dialog placed = server.take_call();
    placed.answer(SIP_RINGING);
    sip_dialog ringing = server.call("100");
    ringing.take_response(SIP_RINGING);

    ASSERT_EQ(::raise(SIGTERM), 0);
    settle();
    EXPECT_EQ(ringing.take_response().status(), SIP_TEMPORARILY_UNAVAILABLE);
    EXPECT_EQ(agent().st_stop.i_signal, SIGTERM);
    EXPECT_FALSE(zep::app_has_stopped(agent()));

    answered.respond_to("BYE");
    placed.respond_to("CANCEL");
    placed.answer(SIP_REQUEST_TERMINATED);
    placed.take_request("ACK");
    EXPECT_FALSE(zep::app_has_stopped(agent()));
    ringing.ack();
    EXPECT_TRUE(zep::app_has_stopped(agent()));

    // A call that comes while the agent stops is not left behind either.
    sip_dialog late = server.call("100");
    EXPECT_EQ(late.take_response(SIP_TEMPORARILY_UNAVAILABLE).status(), SIP_TEMPORARILY_UNAVAILABLE);
}

TEST_F(main_loop, waits_two_seconds_for_the_last_answers_unless_stopped_again) {
    start_ready();
    ASSERT_EQ(zep::app_catch_stop_signals(agent()), 0);
    connect_incoming();
    ASSERT_EQ(::raise(SIGINT), 0);
    settle();
    EXPECT_TRUE(server.has_request("BYE"));
    advance(1900ms);
    EXPECT_FALSE(zep::app_has_stopped(agent()));
    advance(100ms);
    EXPECT_TRUE(zep::app_has_stopped(agent()));

    start_ready();
    ASSERT_EQ(zep::app_catch_stop_signals(agent()), 0);
    connect_incoming();
    for (const int signal : {SIGTERM, SIGINT})
        ASSERT_EQ(::raise(signal), 0);
    settle();
    EXPECT_TRUE(zep::app_has_stopped(agent()));
    EXPECT_EQ(agent().st_stop.i_signal, SIGTERM);
}

TEST_F(main_loop, keeps_the_nat_binding_alive_only_in_silence) {
    start_ready();
    advance(30s);
    EXPECT_THAT(server.take_other_datagrams(),
                AllOf(SizeIs(3), Each(Field(&sip_text::text, std::string("\r\n\0", 3)))));
    for (int round = 0; round < 10; ++round) {
        server.send_request("OPTIONS", "100");
        advance(6s);
    }
    EXPECT_THAT(server.take_other_datagrams(), IsEmpty());
}

TEST_F(main_loop, finds_the_media_daemon_again) {
    media.stop();
    start_ready();
    advance(5s);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(line().i_mg_fd, -1);
        media.start();
        advance(1s);
        EXPECT_EQ(media.connection_count(), 2);
        EXPECT_THAT(line().pst_codec_ctx, SizeIs(2));
        media.stop();
        settle();
    }
}

// A media daemon that is named by its address alone is at its own port, not at SIP's.
TEST_F(main_loop, finds_a_media_daemon_at_its_default_port) {
    const std::string daemon = "127.0.62.21";
    media.listen_on_tcp(daemon, 6221);
    auto keys = account_keys(0, "100", server);
    keys["SIP_LINE0_MG"] = daemon;
    start_from_store(keys);
    get_ready();
    EXPECT_EQ(media.connection_count(), 2);
    connect_outgoing();
    EXPECT_EQ(media.sessions().size(), 1U);
    channel().send("hu");
    server.take_request("BYE");
}

// All that have been released go in the next turn, however many they are.
TEST_F(main_loop, frees_a_transaction_once_however_often_it_is_released) {
    start("--mul-num --u2 101 --u3 102");
    for (zep::contact& identity : klist_first(line().parent.st_aliases)->st_contacts) {
        osip_transaction_t& transaction = *identity.pst_register_transaction;
        phone_trans_release(phone(), transaction);
        phone_trans_release(phone(), transaction);
        EXPECT_EQ(identity.pst_register_transaction, nullptr);
    }
    EXPECT_EQ(phone().st_dead_transactions.count(), 3);
    zep::app_turn(agent(), 0);
    EXPECT_TRUE(phone().st_dead_transactions.empty());
    settle();
    EXPECT_EQ(leftovers(), "");
}

TEST_F(main_loop, holds_few_transactions_under_a_flood_and_keeps_a_ringing_call) {
    start_ready();
    sip_dialog call = server.call("100");
    sip_peer stranger(*this);
    for (int round = 0; round < 150; ++round) {
        for (const char* method : {"REGISTER", "SUBSCRIBE", "NOTIFY", "PUBLISH", "OPTIONS", "INVITE"})
            stranger.send_request(method, "999");
        stranger.take_all();
        ASSERT_LE(phone().pst_osip.transaction_count(), 256);
    }
    channel().send("hd");
    call.take_response(200);
    call.ack();
    channel().send("hu");
    call.respond_to("BYE");
    expect_all_idle();
}

} // namespace
} // namespace test
