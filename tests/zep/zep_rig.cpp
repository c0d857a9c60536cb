/*
 * Runs the agent inside the test's own process, on a clock the rig advances itself, and carries
 * datagrams between the agent, the channel ends and the SIP peers. A start binds the channel
 * sockets first, then makes the agent and lets it settle. From there run_turn is the one step:
 * peers and channels read, then the agent gets its turn. settle repeats that step until things are
 * quiet, and advance_until alternates settling with jumps of the clock. Sending on a channel
 * settles as well, so a test can look at the outcome right after the call.
 */
#include "zep_rig.h"

#include "board/files.h"
#include "board/paths.h"
#include "board/syscfg.h"
#include "board/text.h"
#include "tests/support/scratch_board.h"
#include "zep/sip_stack/escape.h"
#include "zep/sip_stack/timers.h"
#include "zep/src/timer_keys.h"

#include <poll.h>

#include <stdexcept>

namespace test {
namespace {

using namespace std::chrono_literals;
using board::strformat;
using std::chrono::milliseconds;

// An agent that is still busy after so many turns at one moment is spinning.
constexpr int max_turns_to_settle = 20'000;

// An INVITE that is given up waits 32 s for its final answer, and another 32 s for repetitions of it.
constexpr auto longest_transaction = 70s;

// The agent's settings are globals, which an earlier start in this process may have changed.
void restore_defaults() {
    // Captured on the first call only, so nothing may change these four before the first start in
    // the process.
    static const std::array initial{zep::retransmit_t1, zep::retransmit_t2, zep::invite_ts_exp,
                                    zep::non_invite_ts_exp};
    zep::retransmit_t1 = initial[0];
    zep::retransmit_t2 = initial[1];
    zep::invite_ts_exp = initial[2];
    zep::non_invite_ts_exp = initial[3];
    zep::osip_pound_as_alphanum = 0;
    zep::options = {};
}

// With "--vrb" this passes argc 4 and the words zep, --lport, 0, --vrb. The port comes first, so
// the caller's arguments are parsed after it.
zep::cmd_options parse_arguments(std::string_view arguments) {
    texts words{"zep", "--lport", "0"};
    for (const auto word : board::split(arguments, " "))
        words.emplace_back(word);
    // Pointers are taken only once `words` is complete: growing the vector moves its strings, and
    // a short string keeps its text inside the object.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // The closing null is not part of argc, as with the argv of main.
    argv.push_back(nullptr);
    return zep::parse_cmd(static_cast<int>(words.size()), argv.data());
}

board::sock_address local_address(const std::string& name) {
    return board::sock_address::local(name).value();
}

} // namespace

board::unique_fd bound_socket(const board::sock_address& address) {
    // Non-blocking, because next_datagram is also called when nothing has come. If no socket can
    // be made, bind fails on the bad descriptor and the throw below covers both cases.
    board::unique_fd fd(::socket(address.family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // The file of a Unix socket outlives the socket, and bind refuses a name that still exists.
    if (address.family() == AF_UNIX)
        ::unlink(address.text().c_str());
    if (::bind(fd.get(), address.get(), address.size()) < 0)
        throw std::runtime_error(strformat("cannot bind %s: %m", address.text()));
    return fd;
}

// An empty datagram gives an empty string; only a failed read, such as from an empty queue, gives
// nullopt. The buffer is shared by all callers, so this is for one thread, and it is large enough
// for the longest UDP datagram.
std::optional<std::string> next_datagram(int fd) {
    static std::array<char, 65536> buffer;
    const ssize_t size = ::recv(fd, buffer.data(), buffer.size(), 0);
    return size < 0 ? std::nullopt : std::optional(std::string(buffer.data(), size));
}

channel_end::channel_end(zep_rig& rig, int index)
    : rig_(rig), index_(index), socket_(bound_socket(local_address(strformat("/tmp/.zepui%d", index)))) {}

void channel_end::send(std::string_view text) {
    send_datagram(strformat("%s\n", text));
}

void channel_end::send_datagram(std::string_view datagram) {
    // The agent's end of the link has its own name with the same index, so this throws when no
    // agent has bound it.
    if (board::send_to(socket_.get(), datagram, local_address(strformat("/tmp/.zepui_cli%d", index_))) < 0)
        throw std::runtime_error(strformat("channel %d cannot send: %m", index_));
    rig_.settle();
}

texts channel_end::take() {
    texts taken = take_datagrams();
    // Takes off one zero byte at most: "bz" followed by a zero becomes "bz", and a text without
    // one stays as it is.
    for (auto& text : taken)
        if (text.ends_with('\0'))
            text.pop_back();
    return taken;
}

texts channel_end::take_datagrams() {
    return std::exchange(received_, {});
}

bool channel_end::receive() {
    // While `reading` is false the datagrams stay queued in the kernel, and this end counts as
    // idle, so settle can still finish.
    auto datagram = reading ? next_datagram(socket_.get()) : std::nullopt;
    if (datagram)
        received_.push_back(std::move(*datagram));
    return datagram.has_value();
}

zep_rig::zep_rig() : echo_socket_(bound_socket(board::sock_address::ipv4(htonl(INADDR_LOOPBACK), 0))) {}

int zep_rig::start_bare(std::string_view arguments) {
    // The old agent goes before the sockets it talks to. Without a ready count, leftovers reports
    // no descriptors until get_ready has run again.
    agent_.reset();
    descriptors_when_ready_.reset();
    // This loop goes by the previous start's channels, so it must run before they are cleared.
    // After a start with two lines, one with a single line would otherwise still find the file of
    // index 1.
    for (int index = 0; index < std::ssize(channels_); ++index)
        ::unlink(board::path(strformat("/tmp/.zepui%d", index)).c_str());
    channels_.clear();
    for (int index = 0; index < line_count; ++index)
        channels_.emplace_back(*this, index);

    // Created only when absent, so that what a test has written there beforehand stays.
    for (const char* file : {"/etc/resolv.conf", "/etc/hosts"})
        if (!board::read_file(file))
            write_board_file(file, "");

    // The defaults come back before the arguments are parsed and the agent is initialised, so that
    // whatever those two set holds for this agent.
    restore_defaults();
    zep::set_osip_default_value();
    const zep::cmd_options cmd = parse_arguments(arguments);
    // Stored before app_init, since settling reaches the agent through agent(). After a failed
    // init the object remains, but no turn is run on it.
    agent_ = std::make_unique<zep::app>();
    const int result = zep::app_init(*agent_, cmd);
    if (result == 0)
        settle();
    return result;
}

void zep_rig::start(std::string_view more_arguments) {
    if (start_bare(strformat("-s %s -u 100 -l user -p secret %s", server.address(), more_arguments)) < 0)
        throw std::runtime_error("the agent does not start");
}

void zep_rig::start_from_store(const settings& keys, std::string_view more_arguments) {
    // Set before the caller's keys, which can therefore replace it.
    board::setsyscfg("SIP_LOCAL_PORT", "0");
    for (const auto& [key, value] : keys)
        board::setsyscfg(key, value);
    if (start_bare(strformat("--syscfg %s", more_arguments)) < 0)
        throw std::runtime_error("the agent does not start");
}

void zep_rig::get_ready() {
    server.respond_always("REGISTER", SIP_OK);
    advance(1s);
    for (auto& end : channels_)
        end.take();
    // Counted last, so that the connections made while getting ready belong to the baseline and
    // are not reported as left over.
    descriptors_when_ready_ = descriptor_count();
}

void zep_rig::start_ready(std::string_view more_arguments) {
    start(more_arguments);
    get_ready();
}

// For id 1 and user "100" this holds SIP_CONTACT1_DIAL_DIGITS = "100". Accounts with different ids
// share only the group and line keys, whose values are the same, so their maps merge without
// conflict.
zep_rig::settings zep_rig::account_keys(int id, const std::string& user, const sip_peer& registrar) const {
    settings keys{{"SIP_GROUP_NUM", "1"}};
    for (int index = 0; index < line_count; ++index)
        keys[strformat("SIP_LINE%d_GROUP", index)] = "0";
    const settings own{{"GROUP", "0"},
                       {"DIAL_DIGITS", user},
                       {"LOGIN", "user"},
                       {"PASSWD", "secret"},
                       {"SERVER", registrar.address()}};
    for (const auto& [name, value] : own)
        keys[strformat("SIP_CONTACT%d_%s", id, name)] = value;
    return keys;
}

zep::line& zep_rig::line(int index) {
    // Line ids count from 1, and an id of 0 is treated as 1: index 0 finds id 0 or 1, index 1
    // finds id 2.
    for (const zep::group& grp : phone().st_groups)
        for (zep::line& ln : grp.st_lines)
            if (std::max(ln.i_line_id, 1) == index + 1)
                return ln;
    throw std::runtime_error(strformat("there is no line %d", index));
}

zep::app& zep_rig::agent() {
    if (!agent_)
        throw std::runtime_error("the agent has not been started");
    return *agent_;
}

sip_dialog zep_rig::connect_outgoing(std::string_view number, int index) {
    // Each send returns only after the agent has settled, so "hd" has been dealt with before the
    // number arrives.
    channel(index).send("hd");
    channel(index).send(number);
    sip_dialog dialog = server.take_call();
    dialog.answer(SIP_RINGING);
    dialog.answer(SIP_OK, {.body = sdp({.formats = "0 101"})});
    dialog.take_request("ACK");
    channel(index).take();
    return dialog;
}

sip_dialog zep_rig::connect_incoming(std::string_view user, int index) {
    sip_dialog dialog = server.call(user);
    // The responses are taken in the order they are sent; the final one is due only after "hd".
    dialog.take_response(SIP_TRYING);
    dialog.take_response(SIP_RINGING);
    channel(index).send("hd");
    dialog.take_response(SIP_OK);
    dialog.ack();
    channel(index).take();
    return dialog;
}

// A busy machine may hold a loopback datagram back for a moment, but does not let a later one overtake it.
void zep_rig::flush_loopback() {
    // The socket sends an empty datagram to itself. Once it is back, those sent earlier over
    // loopback have arrived too, which is why the poll has no time limit.
    board::send_to(echo_socket_.get(), "", board::sock_address::of_socket(echo_socket_.get()));
    pollfd echo{.fd = echo_socket_.get(), .events = POLLIN};
    ::poll(&echo, 1, -1);
    // Taken off the queue, or the next flush would see this one and return at once.
    next_datagram(echo_socket_.get());
}

bool zep_rig::run_turn() {
    flush_loopback();
    bool busy = false;
    // The |= does not short-circuit, so each peer and channel gets to read in every turn, even
    // when an earlier one was busy.
    for (sip_peer* peer : peers_)
        busy |= peer->receive();
    for (auto& end : channels_)
        busy |= end.receive();
    if (zep::app_get_timeout(agent()) == 0) {
        // A timer fires when its moment has passed.
        clock.advance(1us);
        busy = true;
    }
    // app_turn stands on the left of || on purpose: the other way round, a busy turn would skip
    // the agent.
    return zep::app_turn(agent(), 0) > 0 || busy;
}

// One idle turn proves nothing: it may have queued a lookup or a datagram for the next.
void zep_rig::settle() {
    // Turns that go busy, idle, idle end the loop after three; a busy one in between sets the idle
    // count back to 0.
    for (int turns = 0, idle_turns = 0; idle_turns < 2; idle_turns = run_turn() ? 0 : idle_turns + 1)
        if (++turns > max_turns_to_settle)
            throw std::runtime_error("the agent does not come to rest");
}

void zep_rig::advance(milliseconds duration) {
    // The condition never holds, so the whole duration passes.
    advance_until([] { return false; }, duration);
}

bool zep_rig::advance_until(const std::function<bool()>& done, milliseconds limit) {
    const auto end = clock.elapsed() + limit;
    // The condition is checked before the limit, so one that comes true just as the time runs out
    // still counts.
    for (settle(); !done(); settle()) {
        if (clock.elapsed() >= end)
            return false;
        const milliseconds next_timer(zep::app_get_timeout(agent()));
        // Jumps to the next timer or the end, whichever is nearer: with a limit of 1 s and timers
        // due at 300 ms and 5 s, it moves 300 ms and then the rest. Microseconds are needed
        // because run_turn nudges the clock by single ones.
        clock.advance(std::min<std::chrono::microseconds>(next_timer, end - clock.elapsed()));
    }
    return true;
}

milliseconds zep_rig::now() const {
    // Rounding down hides the microseconds added to make timers fire: 500.003 ms reads as 500.
    return std::chrono::floor<milliseconds>(clock.elapsed());
}

// The media daemon's descriptors are among them, so it must have caught up.
int zep_rig::descriptor_count() {
    // Called for its waiting; the number itself is not used.
    media.connection_count();
    // One is taken off per peer, so that the count does not grow when a test adds peers after
    // get_ready.
    return static_cast<int>(board::list_folder("/proc/self/fd").size() - peers_.size());
}

std::string zep_rig::leftovers() {
    int calls = 0;
    int transfers = 0;
    for (const zep::group& grp : phone().st_groups) {
        for (const zep::line& ln : grp.st_lines) {
            calls += ln.st_calls.count();
            transfers += ln.st_transfer_sessions.count();
        }
    }
    const std::pair<int, const char*> counts[] = {
        {calls, "calls"},
        {transfers, "transfers"},
        {phone().pst_osip.transaction_count(), "transactions"},
        {static_cast<int>(media.sessions().size()), "media sessions"},
        {descriptors_when_ready_ ? descriptor_count() - *descriptors_when_ready_ : 0, "descriptors"},
    };
    std::string report;
    for (const auto& [count, what] : counts)
        if (count > 0)
            report += strformat("%s%d %s", report.empty() ? "" : ", ", count, what);
    return report;
}

std::string zep_rig::leftovers_in_the_end() {
    // The two waits of 32 s make 64 s, which leaves 6 s to spare.
    advance(longest_transaction);
    return leftovers();
}

} // namespace test
