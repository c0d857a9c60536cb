#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <utility>

// The agent's container: a list of objects that keep their addresses. Taking an item out hands it to the
// caller; deleting it destroys it, once the list is whole again. A range-for yields the objects themselves,
// and its body may remove any item but the current one.

namespace zep {

// Sorted lists order by the items' operator<; an equal key goes after those already there.
enum klist_type { KLIST_UNORDERED, KLIST_ASCENDING, KLIST_DESCENDING };

template <class T, klist_type Type = KLIST_UNORDERED, class Holder = std::unique_ptr<T>>
struct klist {
    using holder = Holder;
    using item = T;
    static constexpr klist_type type = Type;

    struct iterator {
        T& operator*() const { return **at; }
        iterator& operator++() {
            ++at;
            return *this;
        }
        bool operator==(const iterator&) const = default;

        typename std::list<Holder>::const_iterator at;
    };

    iterator begin() const { return {items.begin()}; }
    iterator end() const { return {items.end()}; }
    int count() const { return static_cast<int>(items.size()); }
    bool empty() const { return items.empty(); }

    std::list<Holder> items;
};

// A list that refers to objects owned elsewhere.
template <class T>
using klist_of_refs = klist<T, KLIST_UNORDERED, T*>;

template <class List>
typename List::item& klist_push(List& list, typename List::holder data) {
    static_assert(List::type == KLIST_UNORDERED);
    return *list.items.emplace_front(std::move(data));
}

template <class List>
typename List::item& klist_push_back(List& list, typename List::holder data) {
    static_assert(List::type == KLIST_UNORDERED);
    return *list.items.emplace_back(std::move(data));
}

template <class List>
typename List::item& klist_insert(List& list, typename List::holder data) {
    static_assert(List::type != KLIST_UNORDERED);
    const auto place = std::find_if(list.items.begin(), list.items.end(), [&](const auto& other) {
        return List::type == KLIST_ASCENDING ? *data < *other : *other < *data;
    });
    return **list.items.insert(place, std::move(data));
}

template <class List>
typename List::item* klist_first(const List& list) {
    return list.empty() ? nullptr : &*list.items.front();
}

template <class List>
typename List::item* klist_last(const List& list) {
    return list.empty() ? nullptr : &*list.items.back();
}

// The item after this very object; null when it is the last or not in the list.
template <class List>
typename List::item* klist_next(const List& list, const typename List::item& data) {
    const auto at = std::adjacent_find(list.items.begin(), list.items.end(),
                                       [&](const auto& held, const auto&) { return &*held == &data; });
    return at == list.items.end() ? nullptr : &**std::next(at);
}

// The first item for which match(item, keys...) is true, or null.
template <class List, class Match, class... Keys>
typename List::item* klist_search(const List& list, Match match, const Keys&... keys) {
    for (auto& data : list)
        if (std::invoke(match, data, keys...))
            return &data;
    return nullptr;
}

// Takes out the first item for which match(item, keys...) is true; null when there is none.
template <class List, class Match, class... Keys>
typename List::holder klist_remove_get(List& list, Match match, const Keys&... keys) {
    const auto at = std::find_if(list.items.begin(), list.items.end(),
                                 [&](const auto& held) { return std::invoke(match, *held, keys...); });
    if (at == list.items.end())
        return nullptr;
    auto data = std::move(*at);
    list.items.erase(at);
    return data;
}

// Takes out this very object; null when it is not in the list.
template <class List>
typename List::holder klist_remove(List& list, const typename List::item& data) {
    return klist_remove_get(list, [&](const auto& other) { return &other == &data; });
}

template <class List>
typename List::holder klist_pop(List& list) {
    return list.empty() ? nullptr : klist_remove(list, *klist_first(list));
}

template <class List>
typename List::holder klist_pop_back(List& list) {
    return list.empty() ? nullptr : klist_remove(list, *klist_last(list));
}

// Deletes every item for which match(item, keys...) is true; how many there were.
template <class List, class Match, class... Keys>
int klist_delete(List& list, Match match, const Keys&... keys) {
    decltype(list.items) deleted;
    for (auto at = list.items.begin(); at != list.items.end();) {
        const auto here = at++;
        if (std::invoke(match, **here, keys...))
            deleted.splice(deleted.end(), list.items, here);
    }
    return static_cast<int>(deleted.size());
}

template <class List>
void klist_empty(List& list) {
    while (!list.empty())
        klist_pop(list);
}

// Calls step(item, arguments...) from the head on. The first non-zero result ends the walk with -1.
template <class List, class Step, class... Arguments>
int klist_do(const List& list, Step step, Arguments&&... arguments) {
    for (auto& data : list)
        if (std::invoke(step, data, arguments...) != 0)
            return -1;
    return 0;
}

} // namespace zep
