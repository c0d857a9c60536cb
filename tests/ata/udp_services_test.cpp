// The SMS service and group mode, over real UDP on the loopback. Their sockets get any free port here.

#include "ata_rig.h"

#include "ata/cli.h"
#include "ata/gsm.h"
#include "ata/net_utils.h"
#include "ata/sms.h"
#include "ata/smsudps.h"
#include "ata/svr.h"
#include "board/format.h"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using board::sock_address;
using board::strformat;
using test::texts;
using testing::IsEmpty;

sock_address loopback(const board::unique_fd& sock) {
    return sock_address::ipv4(htonl(INADDR_LOOPBACK), sock_address::of_socket(sock.get()).port());
}

// Another host, told apart by its address within 127.0.0.0/8.
class udp_peer {
public:
    explicit udp_peer(std::string_view ip = "127.0.0.1") {
        const auto own = sock_address::ipv4(board::parse_ipv4(ip).value(), 0);
        EXPECT_EQ(::bind(sock_.get(), own.get(), own.size()), 0);
    }

    sock_address address() const { return sock_address::of_socket(sock_.get()); }
    void send(std::string_view text, const board::unique_fd& to) {
        board::send_to(sock_.get(), text, loopback(to));
    }

    texts received() {
        texts all;
        char datagram[1500];
        for (ssize_t size; (size = ::read(sock_.get(), datagram, sizeof datagram)) >= 0;)
            all.emplace_back(datagram, size);
        return all;
    }

private:
    board::unique_fd sock_ = board::open_socket(AF_INET, SOCK_DGRAM);
};

class sms_service : public testing::Test, public test::ata_rig {
protected:
    sms_service() {
        start();
        channel().sms_service = ata::sms_cli_init(
            channel(), {.server = server.address(), .client_id = "gw", .password = "secret"});
    }

    // The answers that come at once, as one text.
    std::string ask(std::string_view request) { return ask(client, request); }
    std::string ask(udp_peer& peer, std::string_view request) {
        peer.send(request, channel().sms_service->sock);
        settle();
        std::string answers;
        for (const std::string& answer : peer.received())
            answers += answer;
        return answers;
    }

    void open_job(int sendid, std::string_view text = "hello") {
        ASSERT_EQ(ask(strformat("MSG %d %d %s\n", sendid, text.size(), text)),
                  strformat("PASSWORD %d\n", sendid));
        ASSERT_EQ(ask(strformat("PASSWORD %d secret\n", sendid)), strformat("SEND %d\n", sendid));
    }

    texts outcomes() {
        pass(30s);
        return client.received();
    }

    udp_peer server;
    udp_peer client;
};

TEST_F(sms_service, registers_every_30_seconds) {
    pass(61s);
    EXPECT_EQ(server.received(),
              (texts{"req:1;id:gw;pass:secret;", "req:2;id:gw;pass:secret;", "req:3;id:gw;pass:secret;"}));
}

TEST_F(sms_service, sends_a_text_to_each_destination_once) {
    open_job(5, "hello there");
    EXPECT_EQ(ask("SEND 5 0 +123\n"), "WAIT 5 0 \n");
    EXPECT_EQ(ask("SEND 5 0 +123\n"), "WAIT 5 0 \n");
    EXPECT_EQ(ask("SEND 5 8 456\n"), "");
    EXPECT_EQ(ask("MSG 5 1 x"), "WAIT 5 0 \n");
    EXPECT_EQ(outcomes(), texts{"OK 5 0 \n"});
    EXPECT_EQ(ask("SEND 5 0 +123\n"), "OK 5 0 \n");

    modem().fail_sends(3);
    EXPECT_EQ(ask("SEND 5 8 456\r\n"), "WAIT 5 8 \n");
    EXPECT_EQ(outcomes(), texts{"ERROR 5 8 errorstatus:1\n"});
    EXPECT_EQ(ask("SEND 5 8 456"), "ERROR 5 8 \n");
    EXPECT_EQ(ask("SEND 5 9 789"), "WAIT 5 9 \n");
    EXPECT_EQ(outcomes(), texts{"OK 5 9 \n"});
    EXPECT_EQ(ask("SEND 5 0 +123\n"), "OK 5 0\n");
    // What failed is not remembered as sent.
    EXPECT_EQ(ask("SEND 5 8 456"), "WAIT 5 8 \n");
    EXPECT_EQ(outcomes(), texts{"OK 5 8 \n"});

    EXPECT_EQ(ask("DONE 5\n"), "DONE 5\n");
    EXPECT_EQ(ask("DONE 5\n"), "");
    texts sent = noticed();
    std::erase(sent, "failed sms to 456");
    EXPECT_EQ(sent,
              (texts{"sms to +123: hello there", "sms to 789: hello there", "sms to 456: hello there"}));
}

TEST_F(sms_service, obeys_only_the_address_that_gave_the_exact_password) {
    for (const char* incomplete : {"", "MSG", "MSG 5 1", "PASSWORD 5 secret", "DONE", "SEND", "msg 5 1 a"})
        EXPECT_EQ(ask(incomplete), "") << incomplete;
    ask("MSG 5 1 a");
    for (const char* wrong :
         {"PASSWORD 5 secrets", "PASSWORD 5 secre", "PASSWORD 5 ", "PASSWORD 5 secret\n\n"})
        EXPECT_EQ(ask(wrong), "ERROR 5 PASSWORD\n") << wrong;
    EXPECT_EQ(ask("SEND 5 1 123"), "ERROR 5 SENDID\n");
    EXPECT_EQ(ask("PASSWORD 5 secret\r\n"), "SEND 5\n");

    udp_peer stranger("127.0.0.2");
    EXPECT_EQ(ask(stranger, "PASSWORD 5 guess"), "ERROR 5 PASSWORD\n");
    EXPECT_EQ(ask(stranger, "SEND 5 1 666"), "ERROR 5 SENDID\n");
    EXPECT_EQ(ask(stranger, "MSG 5 1 b"), "");
    EXPECT_EQ(ask(stranger, "DONE 5"), "");
    udp_peer other_port;
    EXPECT_EQ(ask(other_port, "SEND 5 1 123"), "WAIT 5 1 \n");
    EXPECT_THAT(outcomes(), IsEmpty());
    EXPECT_EQ(other_port.received(), texts{"OK 5 1 \n"});
    EXPECT_EQ(noticed(), texts{"sms to 123: a"});
}

TEST_F(sms_service, reports_a_bad_text_or_number_as_a_failure) {
    open_job(1, "caf\xE9 au lait");
    open_job(2);
    open_job(3, "");
    EXPECT_EQ(ask("SEND 1 1 123"), "WAIT 1 1 \nERROR 1 1 errorstatus:1\n");
    EXPECT_EQ(ask("SEND 2 1 12x"), "WAIT 2 1 \nERROR 2 1 errorstatus:1\n");
    EXPECT_EQ(ask("SEND 3 1 123"), "WAIT 3 1 \nERROR 3 1 errorstatus:1\n");
    EXPECT_THAT(outcomes(), IsEmpty());
    EXPECT_THAT(noticed(), IsEmpty());
}

TEST_F(sms_service, credits_a_job_with_no_other_messages_outcome) {
    // Neither with that of a relayed message ahead of it, nor with that of an ended job of the same name.
    ata::send_sms_pdu(*channel().gsm, "900", "relayed");
    open_job(1, "old");
    ask("SEND 1 1 123");
    ask("DONE 1");
    open_job(1, "new");
    ask("SEND 1 1 123");
    ASSERT_TRUE(pass_until([&] { return std::ranges::count(noticed(), "sms to 123: old") > 0; }));
    modem().fail_sends(3);
    EXPECT_EQ(outcomes(), texts{"ERROR 1 1 errorstatus:1\n"});
}

TEST_F(sms_service, forgets_a_job_90_seconds_after_the_last_request) {
    open_job(1);
    pass(89s);
    EXPECT_EQ(ask("SEND 1"), "");
    pass(89s);
    EXPECT_EQ(ask("MSG 1 1 a"), "SEND 1\n");
    pass(2s);
    EXPECT_EQ(ask("SEND 1 1 123"), "ERROR 1 SENDID\n");
}

TEST_F(sms_service, tells_each_of_50_jobs_its_own_outcome_exactly_once) {
    constexpr int job_count = 50;
    const struct {
        int count;
        sim::send_failure how;
        bool sent;
    } troubles[] = {
        {0, sim::send_failure::ERROR, true},      {2, sim::send_failure::ERROR, true},
        {3, sim::send_failure::ERROR, false},     {1, sim::send_failure::CMS_ERROR, false},
        {1, sim::send_failure::NO_RESULT, false}, {0, sim::send_failure::ERROR, true},
    };
    modem().cut_output(9);
    for (int id = 0; id < job_count; ++id) {
        open_job(id, std::string(id + 1, 'x'));
        EXPECT_EQ(ask(strformat("SEND %d %d %d", id, 100 + id, 5000 + id)),
                  strformat("WAIT %d %d \n", id, 100 + id));
    }
    EXPECT_EQ(ask("MSG 50 1 a"), "ERROR 50 too_many_sends_in_server\n");

    texts expected;
    for (int id = 0; id < job_count; ++id) {
        const auto& trouble = troubles[id % std::size(troubles)];
        modem().fail_sends(trouble.count, trouble.how);
        expected.insert(expected.end(), trouble.count, strformat("failed sms to %d", 5000 + id));
        if (trouble.sent)
            expected.push_back(strformat("sms to %d: %s", 5000 + id, std::string(id + 1, 'x')));

        texts reports;
        pass_until([&] { return !(reports = client.received()).empty(); });
        ASSERT_EQ(reports, texts{trouble.sent ? strformat("OK %d %d \n", id, 100 + id)
                                              : strformat("ERROR %d %d errorstatus:1\n", id, 100 + id)});
        // Keeps all the waiting jobs alive.
        EXPECT_EQ(ask("PASSWORD 99 secret"), "");
    }
    EXPECT_THAT(outcomes(), IsEmpty());
    EXPECT_EQ(noticed(), expected);
}

std::string keep_alive(std::string_view number, int state) {
    return strformat("KeepAlive KeepAlive ui/1.0\nnum: %s\nstate: %d\n\n\n", number, state);
}

class group_server : public testing::Test, public test::ata_rig {
protected:
    group_server() {
        start();
        test::configure({{"L1_GROUP_MODE", "SVR"}});
        channel().group_svr = ata::svr_create(*channel().gsm, 0);
    }

    void hear(std::string_view message) {
        client.send(message, channel().group_svr->sock);
        settle();
    }

    // What changes in the network after a message.
    texts after(std::string_view message) {
        hear(message);
        pass(14s);
        return noticed();
    }

    udp_peer client;
};

TEST_F(group_server, forwards_to_an_idle_client_for_as_long_as_there_is_one) {
    EXPECT_EQ(after("Discovery Discovery ui/1.0\nnum: 111\nstate: 0\n\n"), texts{"forwarding to 111"});
    EXPECT_EQ(client.received(), texts{"Discovery Discovery ui/1.0\naction:Ack\n\n"});
    EXPECT_THAT(after(keep_alive("+222", 0)), IsEmpty());
    EXPECT_EQ(after(keep_alive("111", 1)), (texts{"forwarding off", "forwarding to +222"}));
    EXPECT_THAT(after(keep_alive("111", 0)), IsEmpty());
    pass(36s);
    EXPECT_EQ(noticed(), (texts{"forwarding off", "forwarding to 111"}));
    pass(30s);
    EXPECT_EQ(noticed(), texts{"forwarding off"});
}

TEST_F(group_server, keeps_the_new_forwarding_when_the_earlier_clients_call_is_answered) {
    after(keep_alive("111", 0));
    after(keep_alive("222", 0));
    EXPECT_EQ(after(keep_alive("111", 2)), texts{"forwarding to 222"});
    EXPECT_THAT(after(keep_alive("111", 1)), IsEmpty());
}

TEST_F(group_server, ignores_what_is_malformed) {
    for (const std::string& message :
         {keep_alive("1\";+CFUN=0", 0), keep_alive("", 0), keep_alive(std::string(50, '1'), 0), std::string(),
          std::string("KeepAlive KeepAlive ui/1.0\nnum: 1\nstate 0\n\n"),
          std::string("Other Other ui/1.0\nnum: 1\nstate: 0\n\n"),
          std::string("KeepAlive KeepAlive ui/1.0\nnum: 1\nContent-Length: 2147483647\n\nstate: 0\n")})
        hear(message);
    EXPECT_EQ(datalist_size(channel().group_svr->peers), 0U);
}

TEST_F(group_server, withstands_a_flood_and_ends_up_right) {
    for (int number = 0; number < 1000; ++number)
        for (const int state : {0, 1})
            hear(keep_alive(std::to_string(number), state));
    hear(keep_alive("7", 0));
    EXPECT_LE(datalist_size(channel().group_svr->peers), 256U);
    EXPECT_LT(datalist_size(channel().gsm->queue), 8U);
    pass(30s);
    EXPECT_EQ(modem().forwarded_to(), "7");
}

TEST_F(group_server, notices_the_networks_return_among_many_clients) {
    const auto keep_alives_for = [&](std::chrono::seconds time) {
        for (int turn = 0; turn < time / 2s; ++turn) {
            hear(keep_alive(std::to_string(turn % 15), 0));
            pass(2s);
        }
    };
    modem().set_network(false);
    pass(15s);
    keep_alives_for(2min);
    modem().set_network(true);
    keep_alives_for(1min);
    EXPECT_EQ(told(), (texts{"HWF", "HWS"}));
    EXPECT_NE(modem().forwarded_to(), "");
}

TEST(group_client, reports_to_its_configured_server_and_to_nobody_else) {
    udp_peer server;
    udp_peer server_elsewhere;
    udp_peer stranger("127.0.0.2");
    test::ata_rig rig;
    rig.start();
    test::configure(
        {{"L1_GROUP_MODE", "CLI"}, {"L1_GSM_NUMBER", "111"}, {"L1_GROUP_SVR", server.address().text()}});
    const auto& client = rig.channel().group_cli = ata::cli_create(rig.channel(), 0);
    const std::string_view answer = "Discovery Discovery ui/1.0\naction:Ack\n\n";

    stranger.send(answer, client->sock);
    for (const char* junk : {"junk", "\n", "Discovery Discovery ui/1.0\nno colon\n\n"})
        server_elsewhere.send(junk, client->sock);
    rig.pass(31s);
    ata::fxo_hook_up(rig.channel(), ata::HOOK_UP_SILENT);
    EXPECT_EQ(server.received(), (texts{keep_alive("111", 0), keep_alive("111", 0), keep_alive("111", 1)}));

    server_elsewhere.send(answer, client->sock);
    rig.settle();
    EXPECT_EQ(server_elsewhere.received(), texts{keep_alive("111", 1)});
    EXPECT_THAT(stranger.received(), IsEmpty());
}

TEST(group_client, reads_its_servers_address) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.255", "10.0.0.255:0"}, {" 1.2.3.4:6000", "1.2.3.4:6000"},
        {"1.2.3.010/8", "1.2.3.10:0"},  {"1.2.3", "none"},
        {"1.2.3.256", "none"},          {"1.2.3.4:", "none"},
        {"1.2.3.4:65536", "none"},      {"server", "none"},
    };
    for (const auto& [text, expected] : cases) {
        const auto address = ata::sock_aton(text);
        EXPECT_EQ(address ? address->text() : "none", expected) << text;
    }
}

} // namespace
