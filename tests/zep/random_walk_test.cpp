// Link texts, SIP messages and time in any order, for every mode and dialect. A failure names its seed, and
// WALK_SEED=<seed> repeats that walk alone; WALK_COUNT=<n> takes more walks than usual.

#include "zep_test.h"

#include "board/text.h"

#include <random>

namespace test {
namespace {

using board::strformat;
using namespace zep;

// Indexed by the second test parameter, so its length has to match the Range(0, 3) at the bottom.
constexpr const char* dialects[] = {"", "--oldui", "--newui"};
constexpr int steps_per_walk = 150;
constexpr int usual_walk_count = 8;

// The fallback is for an unset variable; one that is set but empty still goes through to_int.
int number_from_environment(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    return value ? board::to_int(value) : otherwise;
}

class random_walk : public zep_test, public testing::WithParamInterface<std::tuple<int, int>> {
protected:
    // One fixture takes several walks, so whatever the last one left is cleared first. The
    // generator is seeded before random_options() draws from it, which makes the options part of
    // what the seed repeats.
    void walk(unsigned seed) {
        random_.seed(seed);
        dialogs_.clear();
        unanswered_.clear();
        start_ready(random_options());
        server.take_all();
        for (int step = 0; step < steps_per_walk && !HasFailure(); ++step) {
            take_step();
            collect_messages();
            expect_every_call_to_have_a_place();
        }
        hang_up_everywhere();
        EXPECT_EQ(leftovers_in_the_end(), "");
        // A call placed after all this must still connect; a line left in a wrong state fails here
        // even with no leftovers.
        connect_outgoing();
        EXPECT_EQ(state(), LS_CONNECTED);
    }

private:
    // From 0 to limit - 1. The limit must not be 0, so callers check for an empty container first.
    std::size_t below(std::size_t limit) { return random_() % limit; }

    // A value listed twice is twice as likely: {"100", "100", "101"} gives 100 two times in three.
    template <class T>
    T one_of(std::initializer_list<T> choices) {
        return choices.begin()[below(choices.size())];
    }

    std::string random_options() {
        const auto [mode, dialect] = GetParam();
        std::string chosen = strformat("--mode %d %s", mode, dialects[dialect]);
        // Each entry is added on its own with a chance of one in three, so a walk may get none of
        // them or all.
        for (const char* option : {"--dispatch", "--t38", "--early-media", "--vrb", "--max-pending-call 3",
                                   "--user-type 2", "--auto-idle 3000", "--obddtmf 2", "-t 4 -f 900",
                                   "--mul-num --u2 101 --pending-lbc --console-phone"})
            if (below(3) == 0)
                chosen += strformat(" %s", option);
        return chosen;
    }

    void take_step() {
        // Out of twelve: one for time, one for a new call, two for a message in a dialog, three
        // for an answer, and the remaining five for a text on the channel.
        switch (below(12)) {
        case 0:
            return advance(one_of<std::chrono::milliseconds>({1ms, 120ms, 600ms, 2100ms, 2100ms, 35s, 190s}));
        case 1:
            return place_call();
        case 2:
        case 3:
            return send_in_dialog();
        case 4:
        case 5:
        case 6:
            return answer_request();
        default:
            return press_key();
        }
    }

    void press_key() {
        // Three times in four a common text, so that calls get far enough for the rarer ones to
        // matter. "hd" fills three of the nine places and comes up once in four texts.
        channel().send(below(4) != 0
                           ? one_of({"hd", "hd", "hd", "300", "300", "hu", "hf", ":hold", ":transfer"})
                           : one_of({":conf", ":btransfer", ":retrieve", "hf1", "hf2", ":retrieve2", "ced",
                                     "DND", "DISPATCH 1", "DISPATCH 2", "DISPATCH 4", "DISPATCH 5", "#",
                                     "HWF", "HWS", ":logout", ":login", "RPID 555", "dtmfmute"}));
    }

    sip_extras random_sdp() {
        const std::string fax = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                "m=image 40000 udptl t38\r\n";
        return {.body = below(3) != 0 ? sdp()
                                      : one_of<std::string>({"", sdp({.address = "0.0.0.0"}),
                                                             sdp({.address = "0.0.0.0"}),
                                                             sdp({.formats = "18"}), fax})};
    }

    // Old dialogs are mostly over, so the recent ones get the attention.
    sip_dialog& recent_dialog() {
        // One of the last three: with five dialogs the index is 4, 3 or 2. There must be at least
        // one dialog.
        return dialogs_[dialogs_.size() - 1 - below(std::min<std::size_t>(dialogs_.size(), 3))];
    }

    void place_call() {
        sip_extras extras = random_sdp();
        // The check for an empty list has to come first, as recent_dialog() needs an entry.
        if (!dialogs_.empty() && below(5) == 0)
            extras.headers.push_back("Replaces: " + recent_dialog().call_id + ";to-tag=a;from-tag=b");
        dialogs_.push_back(server.call(one_of({"100", "100", "101"}), extras));
    }

    void send_in_dialog() {
        if (dialogs_.empty())
            return;
        sip_dialog& party = recent_dialog();
        // The state of the dialog is not looked at, so a BYE may come twice and an ACK with
        // nothing to acknowledge. The default takes two cases of seven.
        switch (below(7)) {
        case 0:
            party.send("BYE");
            break;
        case 1:
            party.cancel();
            break;
        case 2:
            party.send("REFER", {.headers = {strformat("Refer-To: <sip:400@%s>", server.address())}});
            break;
        case 3:
            party.send("NOTIFY", {.headers = {"Event: refer", "Content-Type: message/sipfrag"},
                                  .body = strformat("SIP/2.0 %d Reason\r\n", one_of({100, 200, 486, 503}))});
            break;
        case 4:
            party.ack(random_sdp());
            break;
        default:
            party.send("INVITE", random_sdp());
        }
    }

    void answer_request() {
        if (unanswered_.empty())
            return;
        // One of the last two requests, or the last when it is alone.
        const auto request = unanswered_.end() - 1 - below(std::min<std::size_t>(unanswered_.size(), 2));
        const int status = below(4) != 0 ? one_of({180, 183, 200, 200, 200})
                                         : one_of({100, 202, 302, 401, 407, 486, 488, 491, 500, 603});
        sip_extras extras = random_sdp();
        // This replaces the headers, which random_sdp() leaves empty. Both go with any status, so
        // a 401 has its challenge and a 302 its target.
        extras.headers = {R"(WWW-Authenticate: Digest realm="r", nonce="n")",
                          strformat("Contact: <sip:200@%s>", server.address())};
        server.respond(*request, status, extras);
        // After a provisional answer the request stays and can be answered again, say 180 and then
        // 200. The erase comes last because it invalidates the iterator that respond() reads
        // through.
        if (status >= 200)
            unanswered_.erase(request);
    }

    void collect_messages() {
        channel().take();
        // New calls are taken out before take_all(), so that their INVITEs become dialogs as well
        // as requests to answer.
        while (server.has_new_call())
            unanswered_.push_back(dialogs_.emplace_back(server.take_call()).invite);
        for (const sip_text& message : server.take_all()) {
            // Status 0 marks a request. An ACK is left out because SIP has no answer to it.
            if (message.status() == 0 && message.method() != "ACK")
                unanswered_.push_back(message);
            // The dialog with the same Call-ID takes its remote from the To of a 100.
            for (sip_dialog& party : dialogs_)
                if (party.call_id == message.call_id() && message.status() == 100)
                    party.remote = message.header("To");
        }
    }

    // A call is either the current one or pending once. It may be in neither place only while a
    // transfer session refers to it; a count of 2 means that it is listed twice.
    void expect_every_call_to_have_a_place() {
        zep::line& ln = line();
        for (const zep::call& c : ln.st_calls) {
            const int places = (ln.pst_current_call == &c) +
                               static_cast<int>(std::count(ln.st_pending_calls.items.begin(),
                                                           ln.st_pending_calls.items.end(), &c));
            EXPECT_TRUE(places == 1 ||
                        (places == 0 && klist_search(ln.st_transfer_sessions, ct_session_cmp_call, c)))
                << "a call is in " << places << " places, in state " << state();
        }
        // These states act on the current call, so being in one without such a call fails the
        // walk.
        for (const line_state with_call :
             {LS_CONNECTED, LS_HELD, LS_RINGING, LS_RETRIEVING, LS_REMOTE_RINGING, LS_REMOTE_IN_PROG,
              LS_LOCAL_CONF, LS_HELD_ON_DIALING, LS_CT_FAILED})
            EXPECT_TRUE(state() != with_call || ln.pst_current_call) << "no call in state " << state();
    }

    // A transfer that fails meanwhile rings the channel again, hence the second round.
    void hang_up_everywhere() {
        // Messages are collected between the hang-up and the BYEs, so that a dialog begun just
        // before gets its BYE too.
        for (int round = 0; round < 2; ++round) {
            channel().send("hu");
            collect_messages();
            for (sip_dialog& party : dialogs_)
                party.send("BYE");
            advance(200s);
        }
        // The walk may have ended logged out, and the closing call needs a line that is logged in.
        for (const char* text : {"hu", "HWS", ":login"})
            channel().send(text);
        advance(200s);
        server.take_all();
    }

    std::mt19937 random_;
    std::deque<sip_dialog> dialogs_;
    std::vector<sip_text> unanswered_;
};

TEST_P(random_walk, leaves_nothing_behind_and_the_line_usable) {
    const auto [mode, dialect] = GetParam();
    // Mode 2 with dialect 1 starts at seed 2'100'000, so pairs do not share seeds below 100'000
    // walks. With WALK_SEED set, each pair that runs takes that same seed, though with its own
    // options.
    const int first = number_from_environment("WALK_SEED", 100'000 * (10 * mode + dialect));
    const int count = std::getenv("WALK_SEED") ? 1 : number_from_environment("WALK_COUNT", usual_walk_count);
    for (int seed = first; seed < first + count && !HasFailure(); ++seed) {
        // Also on standard error, for a failure that ends the process.
        std::fprintf(stderr, "seed %d\n", seed);
        SCOPED_TRACE(strformat("seed %d", seed));
        EXPECT_NO_THROW(walk(seed));
    }
}

// Range leaves out its end, so these are modes 0 to 5 with dialects 0 to 2, 18 pairs in all.
INSTANTIATE_TEST_SUITE_P(tables, random_walk, testing::Combine(testing::Range(0, 6), testing::Range(0, 3)));

} // namespace
} // namespace test
