/*
 * Carries out typed commands on the virtual board and tells in words what happens there. execute
 * takes the command's name off the line, answers help, status and trace itself, and looks the
 * others up in channel_commands, whose functions act on one channel and return a refusal, empty
 * for success. The tables of names turn words into values for commands and values into words for
 * reports. take_news collects the events of the channels and the board's program runs, and the
 * tracing switch decides how much of them is shown.
 */
#include "console.h"

#include "board/format.h"
#include "board/text.h"

namespace sim {
namespace {

using board::strformat;
using channel = virtual_board::channel;

// Why a command was not carried out; empty when it was.
using refusal = std::string_view;

constexpr refusal bad_argument = "bad argument; try help";

// A row of a table that is read both ways, by value_of and by name_of.
template <class Value>
struct named {
    std::string_view name;
    Value value;
};

constexpr named<bool> switch_names[] = {{"on", true}, {"off", false}};
constexpr named<modem_model> model_names[] = {{"SIMCOM", modem_model::SIMCOM},
                                              {"GTM900", modem_model::GTM900}};
// The empty name is what a missing word matches, so "hangup 1" alone ends the call with
// NO_CARRIER.
constexpr named<call_end> end_names[] = {
    {"", call_end::NO_CARRIER}, {"busy", call_end::BUSY}, {"no-answer", call_end::NO_ANSWER}};
constexpr named<send_failure> failure_names[] = {
    {"", send_failure::ERROR}, {"cms", send_failure::CMS_ERROR}, {"mute", send_failure::NO_RESULT}};
constexpr named<call_state> call_names[] = {{"idle", call_state::IDLE},
                                            {"dialling", call_state::DIALLING},
                                            {"ringing", call_state::RINGING},
                                            {"talking", call_state::ACTIVE}};

// A message stays on one line, in both directions.
constexpr named<char> escapes[] = {{"\\\\", '\\'}, {"\\n", '\n'}, {"\\r", '\r'}};

// Compares the whole word and ignores case, so "ON" is found but "on now" is not. A table without
// an empty name refuses a missing word.
template <class Value, std::size_t N>
std::optional<Value> value_of(const named<Value> (&names)[N], std::string_view name) {
    for (const auto& row : names)
        if (board::iequals(row.name, name))
            return row.value;
    return std::nullopt;
}

// Gives an empty text for a value without a row, by which escaped() knows that a character stands
// for itself.
template <class Value, std::size_t N>
std::string_view name_of(const named<Value> (&names)[N], Value value) {
    for (const auto& row : names)
        if (row.value == value)
            return row.name;
    return "";
}

std::string escaped(std::string_view text) {
    std::string line;
    for (const char& c : text) {
        const std::string_view escape = name_of(escapes, c);
        line += escape.empty() ? std::string_view(&c, 1) : escape;
    }
    return line;
}

std::string unescaped(std::string_view line) {
    std::string text;
    while (!line.empty()) {
        // Going by pairs from the left keeps an escaped backslash apart from what follows: two
        // backslashes and an n give one backslash and an n, not a new line. A backslash that
        // begins no known pair stays as it is, and so does a single last character, since no
        // escape is that short.
        const auto meant = value_of(escapes, line.substr(0, 2));
        text += meant.value_or(line[0]);
        line.remove_prefix(meant ? 2 : 1);
    }
    return text;
}

std::string_view take_word(std::string_view& line) {
    // Trimming both the line and the rest lets words stand any number of spaces apart: "  1   busy
    // " gives "1" and leaves "busy". An empty line gives an empty word. The word still points into
    // the original characters, so changing `line` does not harm it.
    const auto [word, rest] = board::cut(board::trim(line), ' ');
    line = board::trim(rest.value_or(""));
    return word;
}

// Signs, blanks and "0x" are refused, so a number from here is never negative. One that is too
// large becomes INT_MAX.
std::optional<int> number_in(std::string_view word) {
    return board::is_decimal(word) ? std::optional(board::to_int(word)) : std::nullopt;
}

refusal ring(channel& target, std::string_view caller) {
    // Asked first, so that a forwarded channel gets this reason rather than the general one below.
    if (!target.gsm.forwarded_to().empty())
        return "its calls are forwarded";
    return target.gsm.ring(caller) ? "" : "the module is busy or not registered";
}

// The second parameter goes unused, but every function in channel_commands must have the same
// signature.
refusal answer(channel& target, std::string_view) {
    return target.gsm.answer() ? "" : "the module is not dialling";
}

refusal hang_up(channel& target, std::string_view how) {
    const auto reason = value_of(end_names, how);
    if (!reason)
        return bad_argument;
    return target.gsm.hang_up(*reason) ? "" : "there is no call";
}

refusal press_keys(channel& target, std::string_view keys) {
    if (target.gsm.call() != call_state::ACTIVE)
        return "no call has been answered";
    // dsp::press_keys accepts an empty text, having found no wrong key in it, so a missing
    // argument is refused here.
    return !keys.empty() && target.audio.press_keys(keys) ? "" : bad_argument;
}

constexpr refusal not_ready_for_sms = "the module is not registered or not yet set up for messages";

refusal deliver_sms(channel& target, std::string_view words) {
    // Braces evaluate their parts from left to right, so take_word has removed the sender from
    // `words` before the rest is read as the text. With parentheses that order would not be
    // certain.
    const sms message{std::string(take_word(words)), unescaped(words)};
    // This encoding only tests the message and is dropped: an empty result means a bad argument,
    // told apart from a module that is not ready.
    if (message.number.empty() || encode_deliver(message, 0, 0).empty())
        return bad_argument;
    return target.gsm.deliver_sms(message) ? "" : not_ready_for_sms;
}

refusal deliver_pdu(channel& target, std::string_view hex) {
    return target.gsm.deliver_pdu(hex) ? "" : not_ready_for_sms;
}

refusal fail_sends(channel& target, std::string_view words) {
    // This must come before the next line, because it shortens `words`: "3 cms" leaves "cms", and
    // "3" leaves an empty text, which means send_failure::ERROR.
    const auto count = number_in(take_word(words));
    const auto how = value_of(failure_names, words);
    if (!count || !how)
        return bad_argument;
    target.gsm.fail_sends(*count, *how);
    return "";
}

// Calls the setter only with a value that was understood, so a bad word leaves the module as it
// was. The setter and the optional must agree on the type exactly, since Value is deduced from
// both.
template <class Value>
refusal set(modem& module, void (modem::*setter)(Value), std::optional<Value> value) {
    if (!value)
        return bad_argument;
    (module.*setter)(*value);
    return "";
}

// With the setter as a template argument, each switch becomes a plain function whose address fits
// channel_command::run.
template <void (modem::*Setter)(bool)>
refusal set_switch(channel& target, std::string_view word) {
    return set(target.gsm, Setter, value_of(switch_names, word));
}

refusal set_model(channel& target, std::string_view word) {
    return set(target.gsm, &modem::set_model, value_of(model_names, word));
}

refusal set_signal(channel& target, std::string_view word) {
    return set(target.gsm, &modem::set_signal, number_in(word));
}

refusal cut_output(channel& target, std::string_view word) {
    const auto longest = number_in(word);
    if (!longest)
        return bad_argument;
    target.gsm.cut_output(*longest);
    return "";
}

// `arguments` and `meaning` serve the help text only; each `run` function checks its own words.
struct channel_command {
    std::string_view name;
    std::string_view arguments;
    std::string_view meaning;
    refusal (*run)(channel&, std::string_view arguments);
};

// Help lists the commands in this order. A new row is enough to make a command known to both
// help() and run_channel_command().
constexpr channel_command channel_commands[] = {
    {"ring", "[NUMBER]", "call the channel from that number", ring},
    {"answer", "", "answer the call that the channel has dialled", answer},
    {"hangup", "[busy|no-answer]", "end or refuse the call", hang_up},
    {"keys", "KEYS", "press keys during the call", press_keys},
    {"sms", "SENDER TEXT", "deliver a message (\\n is a new line)", deliver_sms},
    {"pdu", "HEX", "deliver a message as it stands", deliver_pdu},
    {"fail", "COUNT [cms|mute]", "fail that many sendings of a message", fail_sends},
    {"silence", "on|off", "hang the module until its power is cycled", set_switch<&modem::set_silent>},
    {"network", "on|off", "find or lose the network", set_switch<&modem::set_network>},
    {"sim", "on|off", "insert or remove the SIM", set_switch<&modem::set_sim>},
    {"signal", "0..31", "set the signal strength", set_signal},
    {"model", "SIMCOM|GTM900", "change the module's model", set_model},
    {"cut", "BYTES", "cut its output into pieces up to that size (0: whole)", cut_output},
};

std::string help_line(std::string_view form, std::string_view meaning) {
    return strformat("  %-32s%s\n", form, meaning);
}

std::string help() {
    std::string text;
    for (const channel_command& command : channel_commands)
        text += help_line(strformat("%s CHANNEL %s", command.name, command.arguments), command.meaning);
    return text + help_line("status", "show every channel") +
           help_line("trace on|off", "show AT commands and gain programs too") +
           help_line("help", "show this list");
}

refusal run_channel_command(virtual_board& hardware, std::string_view name, std::string_view words) {
    for (const channel_command& command : channel_commands) {
        // Names must match exactly, case included, unlike the words that value_of looks up.
        if (command.name != name)
            continue;
        // A missing or malformed number becomes 0, which the range check refuses along with real
        // numbers out of range. Channel 2 is hardware[1].
        const int number = number_in(take_word(words)).value_or(0);
        if (number < 1 || number > hardware.channel_count())
            return "no such channel";
        return command.run(hardware[number - 1], words);
    }
    return "no such command; try help";
}

// An empty number has a meaning of its own: a message that could not be read, or forwarding that
// has ended.
std::string describe(const modem_event& event) {
    switch (event.kind) {
    case modem_event::COMMAND:
        return "command " + escaped(event.text);
    case modem_event::DIALLED:
        return "dialled " + event.number;
    case modem_event::ANSWERED:
        return "answered";
    case modem_event::HUNG_UP:
        return "hung up";
    case modem_event::KEY:
        return "key " + event.text;
    case modem_event::SMS_SENT:
        return strformat("sms to %s: %s", event.number, escaped(event.text));
    case modem_event::SMS_FAILED:
        return event.number.empty() ? "malformed sms" : "failed sms to " + event.number;
    case modem_event::FORWARDING:
        return event.number.empty() ? "forwarding off" : "forwarding to " + event.number;
    case modem_event::RESTARTED:
        break;
    }
    return "module restarted";
}

std::string describe(const dsp_event& event) {
    return (event.kind == dsp_event::TONE     ? "tone "
            : event.kind == dsp_event::PROMPT ? "prompt "
                                              : "key ") +
           event.text;
}

// A module that does not respond is called silent whether or not it is registered. A full line may
// read "SIMCOM, registered, set up, talking 123, forwarding to 456".
std::string describe(const modem& module) {
    std::string text =
        strformat("%s, %s, %s, %s", name_of(model_names, module.model()),
                  !module.responsive()  ? "silent"
                  : module.registered() ? "registered"
                                        : "no network",
                  module.configured() ? "set up" : "not set up", name_of(call_names, module.call()));
    if (!module.other_party().empty())
        text += ' ' + module.other_party();
    if (!module.forwarded_to().empty())
        text += ", forwarding to " + module.forwarded_to();
    return text;
}

} // namespace

std::string console::execute(std::string_view line) {
    const std::string_view name = take_word(line);
    // A blank line gets an empty answer, without "ok".
    if (name.empty())
        return "";
    if (name == "help")
        return help() + "ok\n";
    if (name == "status")
        return status() + "ok\n";

    // Stays empty, which means success, unless a branch below sets it.
    refusal reason;
    if (name != "trace")
        reason = run_channel_command(hardware_, name, line);
    else if (const auto on = value_of(switch_names, line))
        tracing_ = *on;
    else
        reason = bad_argument;
    return reason.empty() ? "ok\n" : strformat("error: %s\n", reason);
}

// News is grouped by channel, the module's before the DSP's, with the board's last, so the order
// of lines is not the order in time. Events that are left out while tracing is off have been taken
// all the same, and switching it on later does not bring them back.
std::string console::take_news() {
    std::string news;
    for (int id = 0; id < hardware_.channel_count(); ++id) {
        for (const modem_event& event : hardware_[id].gsm.take_events())
            if (tracing_ || event.kind != modem_event::COMMAND)
                news += strformat("%d: %s\n", id + 1, describe(event));
        for (const dsp_event& event : hardware_[id].audio.take_events())
            news += strformat("%d: %s\n", id + 1, describe(event));
    }
    for (const std::string& run : hardware_.take_program_runs())
        if (tracing_ || run == "reboot")
            news += strformat("board: %s\n", run);
    return news;
}

std::string console::status() {
    std::string text;
    for (int id = 0; id < hardware_.channel_count(); ++id)
        text += strformat("  channel %d: %s\n", id + 1, describe(hardware_[id].gsm));
    return text;
}

} // namespace sim
