#pragma once

#include "owners.h"

#include <cstddef>
#include <iterator>

namespace zep {

// A list of the library seen as a range of T: for (auto& media : list_view<sdp_media_t>(sdp.m_medias)).
// The list must not lose an item while it is walked.
template <class T>
class list_view {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        explicit iterator(const __node_t* node = nullptr) : node_(node) {}
        T& operator*() const { return *operator->(); }
        T* operator->() const { return static_cast<T*>(node_->element); }
        iterator& operator++() { return *this = iterator(node_->next); }
        iterator operator++(int) {
            const iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator&) const = default;

    private:
        const __node_t* node_;
    };

    explicit list_view(const osip_list_t& list) : list_(&list) {}

    iterator begin() const { return iterator(empty() ? nullptr : list_->node); }
    iterator end() const { return iterator(); }
    int size() const { return list_->nb_elt; }
    bool empty() const { return size() <= 0; }

    // Null when there is no such item.
    T* at(int index) const { return static_cast<T*>(osip_list_get(list_, index)); }
    T* first() const { return at(0); }

private:
    const osip_list_t* list_;
};

// These hand a record over to a list, and return false for null.
template <class T>
bool list_insert(osip_list_t& list, int index, osip_ptr<T> record) {
    return record && osip_list_add(&list, record.release(), index) >= 0;
}

template <class T>
bool list_append(osip_list_t& list, osip_ptr<T> record) {
    return list_insert(list, -1, std::move(record));
}

template <class T>
bool list_prepend(osip_list_t& list, osip_ptr<T> record) {
    return list_insert(list, 0, std::move(record));
}

// Appends a copy of every record of `source`; false when one cannot be copied.
template <class T>
bool list_append_copies(osip_list_t& list, list_view<T> source) {
    for (const T& record : source)
        if (!list_append(list, clone_of(&record)))
            return false;
    return true;
}

// Takes a record out of a list; null when there is no such item.
template <class T>
osip_ptr<T> list_take(osip_list_t& list, int index) {
    osip_ptr<T> record(list_view<T>(list).at(index));
    if (record)
        osip_list_remove(&list, index);
    return record;
}

} // namespace zep
