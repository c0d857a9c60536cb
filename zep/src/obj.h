#pragma once

#include "ktimer.h"

#include <type_traits>

namespace zep {

// What every object of the agent's tree begins with. An object is initialised by its constructor, stays
// where it was made, and is destroyed by its owner, which cancels its timers too.
template <class Parent>
struct obj_header : ktimer_client {
    explicit obj_header(Parent& owner) : parent(owner) {}

    Parent& parent;
};

// The object itself or its nearest ancestor of that class. Asking for one that it lacks does not compile.
template <class Wanted, class Object>
Wanted& obj_find_parent(Object& object) {
    if constexpr (std::is_convertible_v<Object*, Wanted*>)
        return object;
    else
        return obj_find_parent<Wanted>(object.parent);
}

} // namespace zep
