#include "modem.h"

#include "board/format.h"
#include "board/text.h"

#include <utility>

namespace sim {
namespace {

using namespace std::chrono_literals;
using board::strformat;

constexpr auto ring_period = 3s;
constexpr auto network_search_time = 2s;
constexpr std::size_t input_limit = 1024;

constexpr char ctrl_z = 0x1A;
constexpr char escape = 0x1B;

constexpr std::string_view result_code(call_end reason) {
    return reason == call_end::BUSY ? "BUSY" : reason == call_end::NO_ANSWER ? "NO ANSWER" : "NO CARRIER";
}

// TS 27.007 7.6
std::string clip_line(std::string_view caller) {
    if (caller.empty())
        return R"(+CLIP: "",128,"",,"",1)";
    return strformat(R"(+CLIP: "%s",%d,"",,"",0)", caller, caller.starts_with('+') ? 145 : 129);
}

} // namespace

void modem::receive(std::string_view bytes) {
    if (!responsive())
        return;
    for (const char c : bytes) {
        // The carriage return ends a line (V.250 5.2.1); the line feed that hosts add means nothing.
        if (c == '\n')
            continue;
        if (settings_.echo)
            output_ += c;
        if (awaited_pdu_length_)
            receive_pdu(c);
        else
            receive_command(c);
        if (input_.size() > input_limit)
            input_.pop_back();
    }
}

void modem::receive_command(char c) {
    if (c != '\r') {
        input_ += c;
        return;
    }
    const std::string line = std::exchange(input_, {});
    const std::size_t start = board::to_upper(line).find("AT");
    if (start == std::string::npos)
        return;
    note(modem_event::COMMAND, {}, line.substr(start));
    if (const result code = execute(line.substr(start + 2)))
        say(*code);
}

// TS 27.005 4.3
void modem::receive_pdu(char c) {
    if (c != ctrl_z && c != escape) {
        input_ += c;
        return;
    }
    const std::string hex = std::exchange(input_, {});
    if (const result code = c == escape ? "OK" : submit(hex))
        say(*code);
    awaited_pdu_length_.reset();
}

modem::result modem::submit(std::string_view hex) {
    const auto message = decode_submit(hex);
    if (!message || tpdu_length(hex) != awaited_pdu_length_) {
        note(modem_event::SMS_FAILED);
        return "ERROR";
    }
    if (registered() && sends_to_fail_ <= 0) {
        note(modem_event::SMS_SENT, message->number, message->text);
        say(strformat("+CMGS: %d", ++sent_reference_));
        return "OK";
    }
    note(modem_event::SMS_FAILED, message->number, message->text);
    if (!registered())
        return "ERROR";
    --sends_to_fail_;
    if (send_failure_ == send_failure::NO_RESULT)
        return std::nullopt;
    return send_failure_ == send_failure::ERROR ? "ERROR" : "+CMS ERROR: 500";
}

std::string modem::take_output() {
    if (call_ == call_state::RINGING && board::now() >= next_ring_)
        announce_call();
    const std::size_t size = longest_piece_ ? 1 + piece_sizes_() % longest_piece_ : output_.size();
    std::string piece = output_.substr(0, size);
    output_.erase(0, size);
    return piece;
}

void modem::set_power_pin(bool high) {
    if (std::exchange(power_pin_, high) == high)
        return;
    end_call();
    settings_ = {};
    awaited_pdu_length_.reset();
    input_.clear();
    output_.clear();
    if (high)
        return;
    silent_ = false;
    searching_until_ = board::now() + network_search_time;
    note(modem_event::RESTARTED);
}

bool modem::ring(std::string_view caller) {
    if (call_ != call_state::IDLE || !registered() || !forwarded_to_.empty())
        return false;
    call_ = call_state::RINGING;
    other_party_ = caller;
    announce_call();
    return true;
}

bool modem::answer() {
    if (call_ != call_state::DIALLING)
        return false;
    call_ = call_state::ACTIVE;
    return true;
}

bool modem::hang_up(call_end reason) {
    if (call_ == call_state::IDLE)
        return false;
    end_call();
    say(result_code(reason));
    return true;
}

bool modem::deliver_sms(const sms& message) {
    const auto parts = encode_deliver(message, ++delivered_reference_, board::wall_time());
    for (const std::string& pdu : parts)
        if (!deliver_pdu(pdu))
            return false;
    return !parts.empty();
}

// TS 27.005 3.4.1
bool modem::deliver_pdu(std::string_view hex) {
    if (!responsive() || !registered() || !settings_.pass_on_sms)
        return false;
    say(strformat("+CMT: ,%d\r\n%s", tpdu_length(hex), hex));
    return true;
}

void modem::set_network(bool present) {
    network_ = present;
    if (!present)
        hang_up();
}

void modem::set_sim(bool inserted) {
    sim_ = inserted;
    if (!inserted)
        hang_up();
}

void modem::fail_sends(int count, send_failure how) {
    sends_to_fail_ = count;
    send_failure_ = how;
}

void modem::cut_output(std::size_t longest, unsigned seed) {
    longest_piece_ = longest;
    piece_sizes_.seed(seed);
}

std::vector<modem_event> modem::take_events() {
    return std::exchange(events_, {});
}

bool modem::registered() const {
    return !power_pin_ && sim_ && network_ && board::now() >= searching_until_;
}

// V.250 5.7.1
void modem::say(std::string_view line) {
    if (responsive())
        output_ += strformat("\r\n%s\r\n", line);
}

void modem::announce_call() {
    say("RING");
    if (settings_.caller_id)
        say(clip_line(other_party_));
    next_ring_ = board::now() + ring_period;
}

void modem::end_call() {
    call_ = call_state::IDLE;
    other_party_.clear();
}

void modem::note(modem_event::kind_type kind, std::string_view number, std::string_view text) {
    events_.push_back({kind, std::string(number), std::string(text)});
}

} // namespace sim
