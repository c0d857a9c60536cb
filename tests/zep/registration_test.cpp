/*
 * Checks when a line sends its next REGISTER, what that request holds and what the channel is
 * told, for the answers a registrar may give or fail to give. A test starts the line with some
 * options, takes requests from the peer that plays the server, answers or ignores them, and
 * measures the time to the next one on the test's own clock. A table covers the single answer to a
 * refresh; the tests after it need several steps, such as logout, a backup account, several
 * identities or a subscription. Texts pile up on a channel until they are taken, so many tests
 * empty it before the step they look at.
 */
#include "zep_test.h"

#include "tests/support/scratch_board.h"

namespace test {
namespace {

using namespace testing;
using std::chrono::milliseconds;

// A 401 is answered with an Authorization header and a 407 with Proxy-Authorization, so tests look
// at the header that fits the challenge they sent.
const sip_extras challenge{{R"(WWW-Authenticate: Digest realm="home", nonce="n1")"}};
const sip_extras proxy_challenge{{R"(Proxy-Authenticate: Digest realm="home", nonce="n1")"}};

struct registration : zep_test {
    // The account with that id, of the one group.
    zep::alias& account(int id = 0) { return *group_get_alias_by_id(line().parent, id); }

    // The next request of that method, which must take so long to come.
    sip_text expect_after(milliseconds delay, sip_peer& peer, std::string_view method = "REGISTER") {
        // Waits a second longer than asked, so that a late request fails on its time and not by
        // its absence. The time may be off by 2 ms either way: a delay of 150 s passes from
        // 149.998 s to 150.002 s.
        const auto start = now();
        sip_text request = peer.await_request(method, delay + 1s);
        EXPECT_THAT((request.time - start).count(), AllOf(Ge(delay.count() - 2), Le(delay.count() + 2)));
        return request;
    }

    void accept(sip_peer& registrar) { registrar.respond(registrar.take_request("REGISTER"), 200); }

    // Account 0 at `server`, account 1 at `second`.
    void start_two_accounts(std::string_view arguments, settings keys = {}) {
        keys.merge(account_keys(0, "100", server));
        keys.merge(account_keys(1, "101", second));
        start_from_store(keys, arguments);
    }

    // Plays the registrar of account 1, while `server` plays that of account 0.
    sip_peer second{*this};
};

// What the answer to a refresh leads to.
struct outcome {
    // Becomes part of the test's name, so it has to be unique and of letters, digits and
    // underscores.
    const char* name;
    const char* arguments;
    int status; // 0: no answer
    sip_extras extras;
    // With status 0 there is no answer, and the time runs from the arrival of the refresh.
    milliseconds next_register; // from the answer
    // The expires parameter in the Contact of the next REGISTER, which shows what the line took
    // over from the answer.
    const char* next_expires;
    bool registered; // when that is sent
    texts told;
};

// A refusal takes effect when its transaction ends, 5 s later, and the pause is another 5 s.
const texts connected{"SVRD0", "SVRD0"};
// A grant is renewed at half its time: 120 s gives 60 s, and no usable grant leaves the 300 s
// asked for, so 150 s. With --exp-mode 1 the grant is capped at -e, and 3600 s is renewed after
// 1080 s. Silence costs the 32 s in which a SIP transaction times out plus the retry interval, 10
// s unless --rereg-inval says otherwise: 32 + 10 = 42 and 32 + 30 = 62. A 423 is repeated at once
// with the larger minimum, but one that asks for no more than was sent counts as a refusal.
const outcome outcomes[] = {
    {"accepted", "", 200, {}, 150s, "300", true, connected},
    {"shorter_grant", "", 200, {{"Expires: 120"}}, 60s, "120", true, connected},
    {"longer_grant", "", 200, {{"Expires: 3600"}}, 1800s, "3600", true, connected},
    {"grant_for_our_contact",
     "--portfwd 192.0.2.1:5062",
     200,
     {{"Contact: <sip:100@192.0.2.9>;expires=20", "Contact: <sip:100@192.0.2.1:5062>;expires=90"}},
     45s,
     "90",
     true,
     connected},
    {"grant_for_another_contact", "", 200, {{"Contact: <sip:1@a>;expires=20"}}, 150s, "300", true, connected},
    {"exp_mode_caps_the_grant", "--exp-mode 1 -e 60", 200, {{"Expires: 120"}}, 30s, "60", true, connected},
    {"exp_mode_renews_early", "--exp-mode 1 -e 3600", 200, {}, 1080s, "3600", true, connected},
    {"grant_of_nothing", "", 200, {{"Expires: 0"}}, 10s, "300", true, connected},
    {"grant_of_a_second", "", 200, {{"Expires: 1"}}, 1s, "1", true, connected},
    {"negative_grant", "", 200, {{"Expires: -7"}}, 150s, "300", true, connected},
    {"old_dialect", "--oldui", 200, {}, 150s, "300", true, {"LOGIN"}},
    {"challenged", "", 401, challenge, 0s, "300", true, {}},
    {"challenged_by_a_proxy", "", 407, proxy_challenge, 0s, "300", true, {}},
    {"challenged_without_a_login", "--login-logout --l1=", 401, challenge, 120s, "300", true, {}},
    {"forbidden", "", 403, {}, 10s, "300", false, {}},
    {"not_found", "", 404, {}, 10s, "300", false, {}},
    {"conflict", "", 409, {}, 10s, "300", false, {"LOGOUT"}},
    {"conflict_ignored", "--reg_409_ignore", 409, {}, 10s, "300", false, {}},
    {"too_brief", "", 423, {{"Min-Expires: 1800"}}, 0s, "1800", true, {}},
    {"too_brief_by_expires", "", 423, {{"Expires: 600"}}, 0s, "600", true, {}},
    {"too_brief_but_no_more_asked", "", 423, {{"Min-Expires: 300"}}, 10s, "300", false, {}},
    {"too_brief_without_a_minimum", "", 423, {}, 10s, "300", false, {}},
    {"redirected", "", 302, {}, 10s, "300", false, {}},
    {"server_error", "", 500, {}, 10s, "300", false, {}},
    {"silence", "", 0, {}, 42s, "300", false, {"RSIP"}},
    {"silence_after_trying", "--rereg-inval 30", 100, {}, 62s, "300", false, {"RSIP"}},
    {"silence_with_mul_svr", "--mul-svr", 0, {}, 42s, "300", false, {"RSIP0", "RSIP"}},
    {"silence_with_mul_num", "--mul-num", 0, {}, 42s, "300", false, {"RSIP2", "RSIP"}},
    {"silence_without_a_backup", "--backup_svr", 0, {}, 42s, "300", false, {"RSIP"}},
};

struct registration_outcome : registration, WithParamInterface<outcome> {};

// The first REGISTER is accepted, so that the row's answer meets a line that is already registered
// and can lose that.
TEST_P(registration_outcome, decides_the_next_register) {
    const outcome& expected = GetParam();
    start(expected.arguments);
    accept(server);
    const sip_text refresh = server.await_request("REGISTER");
    // Drops the texts of the start and the first registration; `told` lists just what follows the
    // refresh.
    channel().take();

    if (expected.status != 0)
        server.respond(refresh, expected.status, expected.extras);
    const sip_text next = expect_after(expected.next_register, server);
    EXPECT_EQ(parameter_of(next.header("Contact"), "expires"), expected.next_expires);
    // Looked at before the next request is answered, since a 200 would register the account again.
    EXPECT_EQ(alias_is_registered(account()), expected.registered);
    EXPECT_EQ(channel().take(), expected.told);

    // Whatever it was, the next 200 ends it.
    server.respond(next, 200);
    // Later refreshes need an answer too while the line is given time to become idle.
    server.respond_always("REGISTER", 200);
    expect_all_idle();
    EXPECT_TRUE(alias_is_registered(account()));
}

// Names the tests after their rows, so a failure shows which answer it was.
INSTANTIATE_TEST_SUITE_P(each, registration_outcome, ValuesIn(outcomes),
                         [](const auto& row) { return row.param.name; });

// The first 401 is answered at once with credentials. When those are refused, four more tries
// follow 4 s apart, and from then on the line waits the full 20 s of --rereg-inval. The From tag
// stays the same throughout.
TEST_F(registration, slows_down_while_the_password_is_wrong) {
    start("--rereg-inval 20");
    sip_text request = server.take_request("REGISTER");
    const std::string tag = request.tag("From");
    for (const auto delay : {0s, 4s, 4s, 4s, 4s, 20s, 20s}) {
        server.respond(request, 401, challenge);
        request = expect_after(delay, server);
        EXPECT_EQ(request.tag("From"), tag);
        EXPECT_EQ(parameter_of(request.header("Authorization"), "username"), "user");
    }
    // A 200 starts the count anew: the next challenge is answered at once, not after 20 s.
    server.respond(request, 200);
    server.respond(server.await_request("REGISTER"), 401, challenge);
    expect_after(0s, server);
}

TEST_F(registration, reuses_its_credentials_unless_told_not_to) {
    for (const bool reuses : {true, false}) {
        start(reuses ? "--mul-num" : "--mul-num --auth-mode 0");
        server.respond(server.take_request("REGISTER"), 407, proxy_challenge);
        const sip_text answered = server.take_request("REGISTER");
        server.respond(answered, 200);
        // An empty string stands for a missing header. When credentials are reused, the very same
        // header has to appear in the next REGISTER and in a MESSAGE.
        const std::string expected = reuses ? answered.header("Proxy-Authorization") : "";
        EXPECT_THAT(answered.header("Proxy-Authorization"), HasSubstr("n1"));
        EXPECT_EQ(server.await_request("REGISTER").header("Proxy-Authorization"), expected);
        channel().send("MSG #1555\nhello");
        EXPECT_EQ(server.take_request("MESSAGE").header("Proxy-Authorization"), expected);
    }
}

// One 423 is followed at once by a request for 301 s. The second in a row is treated as a refusal,
// so 302 s is asked for only after the usual 10 s and the two sides cannot chase each other
// without a pause.
TEST_F(registration, is_not_driven_by_a_server_that_always_asks_for_more) {
    start();
    server.respond(server.take_request("REGISTER"), 423, {{"Min-Expires: 301"}});
    server.respond(server.take_request("REGISTER"), 423, {{"Min-Expires: 302"}});
    EXPECT_EQ(expect_after(10s, server).header("Expires"), "302");
}

// 4294967297 is 2^32 + 1. Cut to 32 bits it would be a grant of 1 s and bring a REGISTER almost at
// once; here a whole day must pass without one.
TEST_F(registration, takes_a_huge_grant_as_a_long_one) {
    start("--noalive");
    server.respond(server.take_request("REGISTER"), 200, {{"Expires: 4294967297"}});
    advance(24h);
    EXPECT_THAT(server.take_summary(), IsEmpty());
}

TEST_F(registration, reports_every_third_refusal_to_a_front_end_that_logs_in) {
    start("--login-logout");
    channel().take();
    for (int refusal = 0; refusal < 3; ++refusal)
        server.respond(server.await_request("REGISTER"), 403);
    // Exactly one text after three refusals, so the first two went unreported.
    EXPECT_THAT(channel().take(), ElementsAre("ERRID"));
    // The same count of refusals, but now each 403 comes after credentials were sent, and the text
    // is a different one.
    for (int refusal = 0; refusal < 3; ++refusal) {
        server.respond(server.await_request("REGISTER"), 401, challenge);
        server.respond(server.take_request("REGISTER"), 403);
    }
    EXPECT_THAT(channel().take(), ElementsAre("REAUTH"));
}

// The star drops all bindings, and SIP allows it only together with Expires: 0.
TEST_F(registration, begins_by_dropping_all_bindings_in_star_mode) {
    start("--pmode 1");
    const sip_text star = server.take_request("REGISTER");
    EXPECT_THAT(star.text, AllOf(HasSubstr("Contact: *\r\n"), HasSubstr("Expires: 0\r\n")));
    server.respond(star, 401, challenge);
    const sip_text answered = server.take_request("REGISTER");
    // The answer to the challenge is already an ordinary registration. It gives its 300 s in the
    // Expires header and not in the Contact, as the later refreshes do.
    EXPECT_THAT(answered.headers("Contact"), ElementsAre("<sip:100@" + sip_address().text() + ">"));
    EXPECT_THAT(answered.headers("Expires"), ElementsAre("300"));
    server.respond(answered, 200);
    EXPECT_THAT(server.await_request("REGISTER").headers("Contact"), ElementsAre(EndsWith(";expires=300")));
}

// The first date breaks off after the month and must leave the file as it was. The second is
// 1289690940 seconds after 1970 in UTC.
TEST_F(registration, sets_the_clock_only_from_a_date_that_parses) {
    write_board_file("/dev/rtc", "untouched");
    start("--update-systime");
    server.respond(server.take_request("REGISTER"), 200, {{"Date: Sat, 13 Nov"}});
    EXPECT_EQ(read_board_file("/dev/rtc"), "untouched");
    server.respond(server.await_request("REGISTER"), 200, {{"Date: Sat, 13 Nov 2010 23:29:00 GMT"}});
    EXPECT_THAT(read_board_file("/dev/rtc"), StartsWith("1289690940"));
}

TEST_F(registration, stays_logged_out_however_the_server_takes_it) {
    // Status 0 stands for no answer. Only a 200 gives the text in small letters.
    for (const auto& [status, told] :
         {std::pair{200, "logout"}, {500, "LOGOUT"}, {423, "LOGOUT"}, {0, "LOGOUT"}}) {
        SCOPED_TRACE(status);
        start_ready("--u2 101 --mul-num");
        // Ends the standing answer, so that the test can answer the logout by hand or not at all.
        server.respond_always("REGISTER", 0);
        channel().send(":logout");
        // Two identities, each with its own REGISTER to log out. The 423 must not make either ask
        // again for 600 s.
        for (int identity = 0; identity < 2; ++identity) {
            const sip_text request = server.take_request("REGISTER");
            EXPECT_EQ(request.header("Expires"), "0");
            if (status != 0)
                server.respond(request, status, {{"Min-Expires: 600"}});
        }
        advance(10min);
        // No further try in ten minutes, and one text for both identities together.
        EXPECT_THAT(server.take_summary(), IsEmpty());
        EXPECT_THAT(channel().take(), ElementsAre(told));

        channel().send(":login");
        server.respond_always("REGISTER", 200);
        EXPECT_EQ(state(), zep::LS_IDLE);
    }
}

TEST_F(registration, tells_a_ccp_front_end_of_the_login_and_the_logout) {
    start_ready("--newui");
    server.respond_always("REGISTER", 0);
    channel().send(":logout");
    // What is told before the server answers is dropped, so the LOGOUT below can come only from
    // the 200.
    channel().take();
    server.respond(server.take_request("REGISTER"), 200);
    EXPECT_THAT(channel().take(), ElementsAre("INFO CCP/1.0\ninfo-type: REGISTER\nstate: LOGOUT\n\n"));

    channel().send(":login");
    channel().take();
    server.respond(server.take_request("REGISTER"), 200);
    // A login may bring other texts as well, hence Contains here and ElementsAre above.
    EXPECT_THAT(channel().take(), Contains("INFO CCP/1.0\ninfo-type: REGISTER\nstate: LOGIN\n\n"));
}

// The 200 to the logout arrives when the line has already been told to log in. It must not leave
// the line logged out: a REGISTER for 300 s follows, and its refresh comes at the usual time.
TEST_F(registration, logs_in_again_before_the_logout_is_answered) {
    start_ready();
    server.respond_always("REGISTER", 0);
    channel().send(":logout");
    const sip_text logout = server.take_request("REGISTER");
    channel().send(":login");
    server.respond(logout, 200);
    const sip_text login = server.take_request("REGISTER");
    EXPECT_EQ(login.header("Expires"), "300");
    server.respond(login, 200);
    EXPECT_EQ(state(), zep::LS_IDLE);
    expect_after(150s, server);
}

TEST_F(registration, falls_back_to_the_backup_account_and_returns) {
    start_two_accounts("--backup_svr");
    // Taken but not answered; after 32 s its transaction times out and account 1 gets its turn.
    server.take_request("REGISTER");
    second.respond(expect_after(32s, second), 200);
    EXPECT_THAT(channel().take(), ElementsAre("RSIP", "SVRD1", "SVRD1"));

    // Account 0 is still tried every now and then. Once it is accepted, the backup's binding is
    // removed with Expires: 0, and `second` hears nothing more.
    server.respond(expect_after(10s, server), 200);
    const sip_text stand_down = second.take_request("REGISTER");
    EXPECT_EQ(stand_down.header("Expires"), "0");
    second.respond(stand_down, 200);
    server.respond_always("REGISTER", 200);
    advance(10min);
    EXPECT_THAT(second.take_summary(), IsEmpty());
    EXPECT_EQ(state(), zep::LS_IDLE);
}

TEST_F(registration, is_lost_only_when_the_backup_is_silent_too) {
    start_two_accounts("--backup_svr");
    accept(server);
    server.await_request("REGISTER");
    expect_after(32s, second);
    // The backup has its own 32 s. One second before they end the line still counts as registered,
    // though account 0 has been silent for longer.
    advance(31s);
    EXPECT_EQ(state(), zep::LS_IDLE);
    advance(1s);
    EXPECT_EQ(state(), zep::LS_IDLE_ERROR);

    // The first is back while the backup is being tried again.
    second.await_request("REGISTER");
    advance(1s);
    // The standing answer is for account 0 alone; the request at `second` stays unanswered, and
    // the line has to recover all the same.
    server.respond_always("REGISTER", 200);
    advance(1min);
    EXPECT_EQ(state(), zep::LS_IDLE);
}

TEST_F(registration, keeps_each_account_on_its_own_with_mul_svr) {
    // Has to be set before the start, which creates the lines.
    line_count = 2;
    start_two_accounts("--mul-svr");
    EXPECT_THAT(channel(1).take(), ElementsAre("RSIP", "RSIP0", "RSIP1"));
    accept(second);
    EXPECT_THAT(channel(1).take(), ElementsAre("SVRD1", "SVRD1"));
    advance(32s);
    EXPECT_THAT(channel(1).take(), ElementsAre("RSIP0"));
    EXPECT_EQ(state(1), zep::LS_IDLE);

    // The 0 is not part of the number dialled, as the URI shows, and the message goes out through
    // the account that is left.
    channel().send("MSG #0555\nhello");
    EXPECT_THAT(second.take_request("MESSAGE").uri(), StartsWith("sip:555@"));
}

TEST_F(registration, names_each_identity_with_mul_num) {
    start("--mul-num --u3 102");
    // The first identity is called 2 and the third 4. There is no --u2, so 3 is missing.
    EXPECT_THAT(channel().take(), ElementsAre("RSIP", "RSIP2", "RSIP4"));
    server.respond_always("REGISTER", 200);
    advance(150s);
    // Two rounds, the registration and its refresh after 150 s, with two texts for each of the two
    // identities.
    EXPECT_THAT(channel().take(),
                ElementsAre("SVRD0", "SVRD2", "SVRD0", "SVRD4", "SVRD0", "SVRD2", "SVRD0", "SVRD4"));
}

TEST_F(registration, is_renewed_when_an_invite_is_ignored_but_a_static_account_sends_none) {
    for (const bool is_static : {false, true}) {
        start_ready(is_static ? "-e 0" : "");
        // With no answer to a new REGISTER, the ordinary account is found unregistered at the end.
        // With -e 0 none is sent and the account keeps counting as registered.
        server.respond_always("REGISTER", 0);
        channel().send("hd");
        channel().send("200");
        server.take_call();
        advance(32s);
        EXPECT_EQ(state(), zep::LS_CALL_END);
        EXPECT_EQ(server.has_request("REGISTER"), !is_static);
        server.take_all();
        EXPECT_EQ(alias_is_registered(account()), is_static);
    }
}

// Its timers keep to a clock that never steps, whatever sets the time of day.
TEST_F(registration, is_refreshed_on_time_when_the_time_of_day_is_set) {
    start();
    // The first value sets the time of day back to 1970, the second far ahead to 2033; either
    // falls between a 200 and the refresh it leads to.
    for (const std::time_t day : {std::time_t{0}, std::time_t{2'000'000'000}}) {
        server.respond(server.await_request("REGISTER"), 200);
        clock.set_wall_time(day);
        expect_after(150s, server);
    }
}

TEST_F(registration, sends_options_while_it_is_registered) {
    start("--reg-mode 1");
    // The registration is held back for 3 s, so that the 3 s to the first OPTIONS are seen to
    // count from the 200 and not from the start.
    advance(3s);
    server.respond_always("REGISTER", 200);
    server.respond(expect_after(3s, server, "OPTIONS"), 200);
    expect_after(90s, server, "OPTIONS");
}

TEST_F(registration, renews_its_subscription_and_backs_off_when_that_fails) {
    start_ready("--mwi 1 --noalive");
    server.respond(expect_after(1s, server, "SUBSCRIBE"), 401, challenge);
    const sip_text answered = server.take_request("SUBSCRIBE");
    EXPECT_NE(answered.header("Authorization"), "");
    server.respond(answered, 200, {{"Expires: 100"}});
    // Half of the 100 s granted. The tag in To shows that the renewal stays in the dialog of the
    // first SUBSCRIBE.
    sip_text request = expect_after(50s, server, "SUBSCRIBE");
    EXPECT_NE(request.tag("To"), "");
    // A grant of 0 is passed over, and the 100 s from before still set the pace.
    server.respond(request, 200, {{"Expires: 0"}});
    request = expect_after(50s, server, "SUBSCRIBE");

    // The refused transaction takes 5 s to end, and the pause grows by 10 s a time: 15 s after the
    // first failure, 295 s after the 29th, and 3605 s from the 30th on.
    for (int failures = 1; failures <= 31; ++failures) {
        server.respond(request, 481);
        request = expect_after(5s + (failures < 30 ? failures * 10s : 3600s), server, "SUBSCRIBE");
        // No tag in To: after a failure the old dialog is given up and a new subscription begins.
        EXPECT_EQ(request.tag("To"), "");
    }
    // Unlike the 481, a 405 ends the tries for good.
    server.respond(request, 405);
    advance(2h);
    EXPECT_THAT(server.take_summary(), IsEmpty());
}

TEST_F(registration, answers_the_challenges_of_two_byes_at_once) {
    line_count = 2;
    start_ready();
    std::array calls{connect_outgoing("200", 0), connect_outgoing("201", 1)};
    // Both BYEs are on their way before either is challenged, so each challenge has to find its
    // own transaction and be answered in the right call.
    channel(0).send("hu");
    channel(1).send("hu");
    for (auto& call : calls) {
        call.respond_to("BYE", 407, proxy_challenge);
        EXPECT_NE(call.respond_to("BYE").header("Proxy-Authorization"), "");
    }
    expect_all_idle();
}

} // namespace
} // namespace test
