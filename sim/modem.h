#pragma once

#include "sms_codec.h"

#include "board/clock.h"

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class modem_model { SIMCOM, GTM900 };
enum class call_state { IDLE, DIALLING, RINGING, ACTIVE };
enum class call_end { NO_CARRIER, BUSY, NO_ANSWER };

// How the sending of an SMS fails: "ERROR", "+CMS ERROR: 500", or no result at all.
enum class send_failure { ERROR, CMS_ERROR, NO_RESULT };

// What the host made the module do.
struct modem_event {
    enum kind_type {
        COMMAND,    // `text` is the command line, whether understood or not
        DIALLED,    // `number`
        ANSWERED,   // the call from `number`
        HUNG_UP,    // the call with `number`
        KEY,        // `text` was sent to the other party
        SMS_SENT,   // `text` to `number`
        SMS_FAILED, // likewise
        FORWARDING, // calls now go to `number`; to the module itself when that is empty
        RESTARTED,
    };

    kind_type kind = COMMAND;
    std::string number;
    std::string text;

    bool operator==(const modem_event&) const = default;
};

// A GSM module and the network behind it (ITU-T V.250, 3GPP TS 27.005 and 27.007), without any I/O. It begins
// switched on and registered, and takes its time from board::now().
class modem {
public:
    explicit modem(modem_model model = modem_model::SIMCOM) : model_(model) {}

    // The host's side: bytes for the module, and its next piece of output ("" when there is none).
    void receive(std::string_view bytes);
    std::string take_output();
    // While the pin is high the module is off. It starts afresh when the pin falls.
    void set_power_pin(bool high);

    // The other party. Each gives false when the module is not in a state for it.
    bool ring(std::string_view caller); // "" withholds the number
    bool answer();
    bool hang_up(call_end reason = call_end::NO_CARRIER);
    bool deliver_sms(const sms& message);
    bool deliver_pdu(std::string_view hex);

    // Faults.
    void set_silent(bool silent) { silent_ = silent; } // a restart ends the silence too
    void set_network(bool present);
    void set_sim(bool inserted);
    void set_signal(int rssi) { signal_ = rssi; }
    void set_model(modem_model model) { model_ = model; }
    void fail_sends(int count, send_failure how = send_failure::ERROR);
    // Output comes in pieces of random size up to `longest`; 0 gives it whole again.
    void cut_output(std::size_t longest, unsigned seed = 1);

    std::vector<modem_event> take_events();
    modem_model model() const { return model_; }
    bool responsive() const { return !power_pin_ && !silent_; }
    bool registered() const;
    // Whether the host has asked for callers' numbers and for messages to be passed on.
    bool configured() const { return settings_.caller_id && settings_.pass_on_sms; }
    call_state call() const { return call_; }
    const std::string& other_party() const { return other_party_; }
    const std::string& forwarded_to() const { return forwarded_to_; }

private:
    // What a restart forgets.
    struct host_settings {
        bool echo = true;
        bool caller_id = false;
        bool pass_on_sms = false;
        int clir = 0;
    };

    // A command's final result code; none while more input is wanted.
    using result = std::optional<std::string_view>;
    struct command;
    static const command commands[];

    // modem.cpp
    void receive_command(char c);
    void receive_pdu(char c);
    result submit(std::string_view hex);
    void say(std::string_view line);
    void announce_call();
    void end_call();
    void note(modem_event::kind_type kind, std::string_view number = {}, std::string_view text = {});

    // modem_commands.cpp
    result execute(std::string_view line);
    result dial(std::string_view argument);
    result accept_call(std::string_view);
    result release_call(std::string_view);
    result set_echo(std::string_view argument);
    result tell_model(std::string_view);
    result tell_sim(std::string_view);
    result tell_registration(std::string_view);
    result tell_signal(std::string_view);
    result tell_activity(std::string_view);
    result tell_clir(std::string_view);
    result set_clir(std::string_view argument);
    result set_clip(std::string_view argument);
    result set_indications(std::string_view argument);
    result set_forwarding(std::string_view argument);
    result send_key(std::string_view argument);
    result begin_sms(std::string_view argument);

    modem_model model_;
    host_settings settings_;
    bool power_pin_ = false;
    bool silent_ = false;
    bool network_ = true;
    bool sim_ = true;
    int signal_ = 23;
    board::time_point searching_until_;

    call_state call_ = call_state::IDLE;
    std::string other_party_;
    std::string forwarded_to_;
    board::time_point next_ring_;

    std::optional<std::size_t> awaited_pdu_length_;
    int sends_to_fail_ = 0;
    send_failure send_failure_ = send_failure::ERROR;
    std::uint8_t sent_reference_ = 0;
    std::uint8_t delivered_reference_ = 0;

    std::string input_;
    std::string output_;
    std::size_t longest_piece_ = 0;
    std::minstd_rand piece_sizes_;
    std::vector<modem_event> events_;
};

} // namespace sim
