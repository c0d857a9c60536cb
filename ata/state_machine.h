#pragma once

#include "board/event_loop.h"
#include "board/text.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The engine of the channel, GSM module and LED machines. A state is a table of events and their handlers;
// a handler moves its machine by loading another state. Events are texts, compared ignoring case.

namespace ata {

// A function that takes the machine and, when it needs it, the event's argument.
template <class Machine>
class ata_handler {
public:
    constexpr ata_handler(int (*handler)(Machine&)) : plain_(handler) {}
    constexpr ata_handler(int (*handler)(Machine&, std::string_view)) : with_argument_(handler) {}

    int operator()(Machine& machine, std::string_view argument) const {
        return plain_ ? plain_(machine) : with_argument_(machine, argument);
    }

private:
    int (*plain_)(Machine&) = nullptr;
    int (*with_argument_)(Machine&, std::string_view) = nullptr;
};

template <class Machine>
struct ata_state_entry {
    std::string_view event;
    ata_handler<Machine> handler;
};

// A state is known by its address; its name is for the log.
template <class Machine>
struct ata_state {
    std::string_view name;
    std::span<const ata_state_entry<Machine>> table;
};

// A state's timeout is in seconds, or in milliseconds when it carries this bit.
constexpr int ATA_TIMEOUT_MS = 0x40000000;
constexpr int NO_TIMEOUT = -1;

constexpr int in_ms(int milliseconds) {
    return milliseconds | ATA_TIMEOUT_MS;
}

// What entering a state does to `scratch`.
enum scratch_use { KEPT, CLEARED };

// The most characters of `scratch` and of a timeout event's name.
constexpr std::size_t MAX_STATE_TEXT = 127;

// The base of every machine: struct led : ata_state_machine<led>. Until its first state is loaded it
// ignores all events.
template <class Machine>
struct ata_state_machine {
    ata_state_machine() = default;
    ata_state_machine(const ata_state_machine&) = delete;
    ata_state_machine& operator=(const ata_state_machine&) = delete;

    bool is_in(const ata_state<Machine>& state) const { return state_table == &state; }
    std::string_view state_name() const { return state_table ? state_table->name : ""; }

    board::timer state_timer =
        board::create_timer(0, [this] { emit_timeout_event(static_cast<Machine&>(*this)); });
    const ata_state<Machine>* state_table = nullptr;
    std::string timeout_event;
    std::string scratch;
};

// Enters a state. Loading the current one again is the way to restart or change its timeout.
template <class Machine>
void _ata_load_state(Machine& machine, const ata_state<Machine>& state, int timeout = NO_TIMEOUT,
                     scratch_use scratch = CLEARED, std::string_view timeout_event = "OnTimedOut") {
    stop_timer(machine.state_timer);
    machine.state_table = &state;
    machine.timeout_event = timeout_event.substr(0, MAX_STATE_TEXT);
    if (timeout > 0) {
        set_timer_interval(machine.state_timer, timeout & ATA_TIMEOUT_MS ? timeout & ~ATA_TIMEOUT_MS
                                                                         : board::seconds_to_ms(timeout));
        start_timer(machine.state_timer);
    }
    if (scratch == CLEARED)
        machine.scratch.clear();
}

// The handler's result, or -1 when the current state does not list the event.
template <class Machine>
int ata_emit_event(Machine& machine, std::string_view event, std::string_view argument = {}) {
    if (!machine.state_table)
        return -1;
    for (const auto& row : machine.state_table->table)
        if (board::iequals(row.event, event))
            return row.handler(machine, argument);
    return -1;
}

template <class Machine>
void emit_timeout_event(Machine& machine) {
    ata_emit_event(machine, machine.timeout_event);
}

// A table that is put together at run time.
template <class Machine>
using ata_state_rows = std::vector<ata_state_entry<Machine>>;

template <class Machine>
void reset_state_entry(ata_state_rows<Machine>& rows) {
    rows.clear();
}

template <class Machine>
void reload_state(ata_state_rows<Machine>& rows, const ata_state<Machine>& source) {
    rows.assign(source.table.begin(), source.table.end());
}

// Lays `source` over `rows`: its handlers win, and its other events are added.
template <class Machine>
void replace_state(ata_state_rows<Machine>& rows, const ata_state<Machine>& source) {
    for (const auto& row : source.table) {
        const auto same = std::find_if(rows.begin(), rows.end(),
                                       [&](const auto& old) { return board::iequals(old.event, row.event); });
        if (same == rows.end())
            rows.push_back(row);
        else
            same->handler = row.handler;
    }
}

} // namespace ata
