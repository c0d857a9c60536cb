#pragma once

#include <span>

// Table-driven state machines: the lines and the call-transfer sessions.

namespace zep {

template <class Object, class State, class Event>
struct state_op {
    Event event;
    // Runs in the old state; 0 accepts the event. Null hides the row that a base table has for the event.
    int (*handler)(Object&);
    State next;
};

template <class Object, class State, class Event>
struct state_entry {
    State state;
    std::span<const state_op<Object, State, Event>> ops;
};

template <class Object, class State, class Event>
struct state_handle {
    std::span<const state_entry<Object, State, Event>> entries;
    void (*on_change)(Object&, State) = nullptr;
    // Where the search goes on when `entries` has no row: a variant lists only its differences.
    const state_handle* base = nullptr;

    constexpr const state_op<Object, State, Event>* find(State state, Event event) const {
        for (const auto& entry : entries)
            for (const auto& op : entry.ops)
                if (entry.state == state && op.event == event)
                    return op.handler ? &op : nullptr;
        return base ? base->find(state, event) : nullptr;
    }
};

// One step. 0 when the event was accepted; -1, with nothing changed, when it was refused or has no row.
template <class Object, class State, class Event>
int state_proc_event(const state_handle<Object, State, Event>& handle, Event event, State& state,
                     Object& object) {
    const auto* op = handle.find(state, event);
    if (!op || op->handler(object) != 0)
        return -1;
    state = op->next;
    if (handle.on_change)
        handle.on_change(object, op->next);
    return 0;
}

} // namespace zep
