// The AT commands of the module. It takes one command per line.

#include "modem.h"

#include "board/format.h"
#include "board/text.h"

namespace sim {
namespace {

using board::strformat;

constexpr std::string_view ok = "OK";
constexpr std::string_view error = "ERROR";
constexpr std::string_view no_carrier = "NO CARRIER";

constexpr std::string_view dtmf_keys = "0123456789*#ABCD";
// V.250 6.3.1.1: the keys, the modifiers, and the punctuation that a module ignores.
constexpr std::string_view dial_characters = "0123456789*#ABCDabcd+,TtPpWw!@Ii -().";

constexpr int shortest_tpdu = 7;
constexpr int longest_tpdu = 164;

bool consists_of(std::string_view text, std::string_view characters) {
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

bool is_one_of(std::string_view text, std::string_view characters) {
    return text.size() == 1 && consists_of(text, characters);
}

// The parameter at a position of a list, without its quotes; "" when it is left out.
std::string_view parameter(std::string_view list, int position) {
    for (; position > 0; --position)
        list = board::cut(list, ',').tail.value_or("");
    return board::trim(board::cut(list, ',').head, "\"");
}

} // namespace

struct modem::command {
    std::string_view text; // what follows "AT"; a closing '*' stands for an argument
    result (modem::*run)(std::string_view argument) = nullptr; // null: accepted, to no effect
    std::optional<modem_model> only_on;
};

const modem::command modem::commands[] = {
    // V.250
    {""},
    {"A", &modem::accept_call},
    {"D*", &modem::dial},
    {"E*", &modem::set_echo},
    {"H", &modem::release_call},
    {"H0", &modem::release_call},
    {"+IPR=38400"},
    // TS 27.007
    {"+CCFC=*", &modem::set_forwarding},
    {"+CGMM", &modem::tell_model},
    {"+CHUP", &modem::release_call},
    {"+CLIP=*", &modem::set_clip},
    {"+CLIR=*", &modem::set_clir},
    {"+CLIR?", &modem::tell_clir},
    {"+CPAS", &modem::tell_activity},
    {"+CREG?", &modem::tell_registration},
    {"+CSQ", &modem::tell_signal},
    {"+VTS=*", &modem::send_key},
    // TS 27.005, in PDU mode only
    {"+CMGF=0"},
    {"+CMGS=*", &modem::begin_sms},
    {"+CNMI=*", &modem::set_indications},
    // The makers' own
    {"+CBAND=*", nullptr, modem_model::SIMCOM},
    {"+CSMINS?", &modem::tell_sim, modem_model::SIMCOM},
    {"+SIDET=*", nullptr, modem_model::SIMCOM},
    {"%NFI=*", nullptr, modem_model::GTM900},
};

modem::result modem::execute(std::string_view line) {
    for (const command& known : commands) {
        const auto [name, takes_argument] = board::cut(known.text, '*');
        const bool matches = takes_argument ? board::istarts_with(line, name) : board::iequals(line, name);
        if (matches && known.only_on.value_or(model_) == model_)
            return known.run ? (this->*known.run)(line.substr(name.size())) : ok;
    }
    return error;
}

// Without the closing ';' it would be a data call (TS 27.007 6.2).
modem::result modem::dial(std::string_view argument) {
    const auto [number, rest] = board::cut(argument, ';');
    if (rest != "" || !consists_of(number, dial_characters) || call_ != call_state::IDLE)
        return error;
    if (!registered())
        return no_carrier;
    call_ = call_state::DIALLING;
    other_party_ = number;
    note(modem_event::DIALLED, number);
    return ok;
}

modem::result modem::accept_call(std::string_view) {
    if (call_ != call_state::RINGING)
        return call_ == call_state::IDLE ? no_carrier : error;
    call_ = call_state::ACTIVE;
    note(modem_event::ANSWERED, other_party_);
    return ok;
}

modem::result modem::release_call(std::string_view) {
    if (call_ != call_state::IDLE)
        note(modem_event::HUNG_UP, other_party_);
    end_call();
    return ok;
}

modem::result modem::set_echo(std::string_view argument) {
    if (!argument.empty() && !is_one_of(argument, "01"))
        return error;
    settings_.echo = argument == "1";
    return ok;
}

modem::result modem::tell_model(std::string_view) {
    say(model_ == modem_model::SIMCOM ? "SIMCOM_VIRTUAL" : "GTM900");
    return ok;
}

modem::result modem::tell_sim(std::string_view) {
    say(strformat("+CSMINS: 0,%d", sim_));
    return ok;
}

// TS 27.007 7.2: 0 not searching, 1 registered, 2 searching.
modem::result modem::tell_registration(std::string_view) {
    say(strformat("+CREG: 0,%d", registered() ? 1 : sim_ ? 2 : 0));
    return ok;
}

// TS 27.007 8.5: 99 is "not known".
modem::result modem::tell_signal(std::string_view) {
    say(network_ ? strformat("+CSQ: %d,0", signal_) : "+CSQ: 99,99");
    return ok;
}

// TS 27.007 8.1: 0 ready, 3 ringing (at either end), 4 call in progress.
modem::result modem::tell_activity(std::string_view) {
    say(strformat("+CPAS: %d", call_ == call_state::IDLE ? 0 : call_ == call_state::ACTIVE ? 4 : 3));
    return ok;
}

// TS 27.007 7.7: 4 says that the subscription leaves the choice to each call.
modem::result modem::tell_clir(std::string_view) {
    say(strformat("+CLIR: %d,4", settings_.clir));
    return ok;
}

modem::result modem::set_clir(std::string_view argument) {
    if (!is_one_of(argument, "012"))
        return error;
    settings_.clir = board::to_int(argument);
    return ok;
}

modem::result modem::set_clip(std::string_view argument) {
    if (!is_one_of(argument, "01"))
        return error;
    settings_.caller_id = argument == "1";
    return ok;
}

// TS 27.005 3.4.1: <mt> 2 passes a message on instead of storing it.
modem::result modem::set_indications(std::string_view argument) {
    if (!consists_of(argument, "0123,"))
        return error;
    settings_.pass_on_sms = parameter(argument, 1) == "2";
    return ok;
}

// TS 27.007 7.11, unconditional forwarding only: 0 disables, 1 enables, 3 registers, 4 erases.
modem::result modem::set_forwarding(std::string_view argument) {
    const std::string_view mode = parameter(argument, 1);
    const bool forward = is_one_of(mode, "13");
    const std::string_view number = forward ? parameter(argument, 2) : "";
    const bool valid = forward ? consists_of(number, dial_characters) : is_one_of(mode, "04");
    if (parameter(argument, 0) != "0" || !valid || !registered())
        return error;
    if (number != forwarded_to_)
        note(modem_event::FORWARDING, number);
    forwarded_to_ = number;
    return ok;
}

modem::result modem::send_key(std::string_view argument) {
    const std::string_view key = board::trim(argument, "\"");
    if (!is_one_of(key, dtmf_keys) || call_ != call_state::ACTIVE)
        return error;
    note(modem_event::KEY, other_party_, key);
    return ok;
}

modem::result modem::begin_sms(std::string_view argument) {
    const int length = board::to_int(argument);
    if (!board::is_decimal(argument) || length < shortest_tpdu || length > longest_tpdu)
        return error;
    awaited_pdu_length_ = length;
    output_ += "\r\n> ";
    return std::nullopt;
}

} // namespace sim
