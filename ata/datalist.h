#pragma once

#include "memblk.h"
#include "typeinfo.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace ata {

template <class T>
struct datalist_node {
    std::optional<T> data; // none while the node waits to be used again
    datalist_node* next = nullptr;
};

// A singly linked list that owns its elements, which never move. Nodes come from the list's own arena and
// are used again, so a busy queue does not allocate one per element.
template <class T>
struct datalist {
    using node = datalist_node<T>;
    static_assert(alignof(node) <= MEMBLK_ALIGNMENT);

    struct iterator {
        using iterator_category = std::forward_iterator_tag;
        using difference_type = std::ptrdiff_t;
        using value_type = T;
        using pointer = T*;
        using reference = T&;

        T& operator*() const { return *at->data; } // NOLINT(bugprone-unchecked-optional-access): linked
        iterator& operator++() { return *this = {at->next}; }
        iterator operator++(int) { return std::exchange(*this, {at->next}); }
        bool operator==(const iterator&) const = default;

        node* at = nullptr;
    };

    datalist() = default;
    datalist(const datalist& other) { datalist_copy(*this, other); }
    datalist& operator=(const datalist& other) {
        if (this != &other) {
            datalist_free(*this);
            datalist_copy(*this, other);
        }
        return *this;
    }
    ~datalist() { datalist_free(*this); }

    iterator begin() const { return {head}; }
    iterator end() const { return {}; }

    memblk_arena arena;
    std::size_t count = 0;
    node* head = nullptr;
    node* tail = nullptr;
    node* free_nodes = nullptr;
};

template <class T>
std::size_t datalist_size(const datalist<T>& list) {
    return list.count;
}

// The element at an index, or null.
template <class T>
T* datalist_getdata(const datalist<T>& list, std::size_t index) {
    return index < list.count ? &*std::next(list.begin(), index) : nullptr;
}

template <class T>
T* datalist_first(const datalist<T>& list) {
    return datalist_getdata(list, 0);
}

template <class T>
T* datalist_last(const datalist<T>& list) {
    return list.tail ? &*typename datalist<T>::iterator{list.tail} : nullptr;
}

// Memory that lasts as long as the list.
template <class T>
std::byte* datalist_allocmem(datalist<T>& list, std::size_t size) {
    return memblk_alloc(list.arena, size);
}

// The new element gets the index `position`, or the last one when that lies beyond the end.
template <class T>
T& datalist_insert(datalist<T>& list, std::size_t position, T data) {
    using node = datalist_node<T>;
    node* added = list.free_nodes ? std::exchange(list.free_nodes, list.free_nodes->next)
                                  : new (datalist_allocmem(list, sizeof(node))) node;
    node* before = position >= list.count ? list.tail
                   : position > 0         ? std::next(list.begin(), position - 1).at
                                          : nullptr;
    added->next = std::exchange(before ? before->next : list.head, added);
    if (before == list.tail)
        list.tail = added;
    ++list.count;
    return added->data.emplace(std::move(data));
}

template <class T>
T& datalist_append(datalist<T>& list, T data) {
    return datalist_insert(list, list.count, std::move(data));
}

// Takes out the element at an index and hands it over; none when there is no such index.
template <class T>
std::optional<T> datalist_remove(datalist<T>& list, std::size_t index) {
    if (index >= list.count)
        return std::nullopt;
    auto* before = index > 0 ? std::next(list.begin(), index - 1).at : nullptr;
    auto*& link = before ? before->next : list.head;
    auto* removed = std::exchange(link, link->next);
    if (removed == list.tail)
        list.tail = before;
    --list.count;
    removed->next = std::exchange(list.free_nodes, removed);
    return std::exchange(removed->data, std::nullopt);
}

// The same for that very element, not an equal one.
template <class T>
std::optional<T> datalist_remove_data(datalist<T>& list, const T& data) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const T& each) { return &each == &data; });
    return datalist_remove(list, std::distance(list.begin(), found));
}

// Empties the list and gives its memory back.
template <class T>
void datalist_free(datalist<T>& list) {
    while (list.count > 0)
        datalist_remove(list, 0);
    list.free_nodes = nullptr;
    memblk_free(list.arena);
}

// Appends a copy of every element of another list; the new size.
template <class T>
int datalist_copy(datalist<T>& destination, const datalist<T>& source) {
    for (const T& data : source)
        datalist_append(destination, data);
    return static_cast<int>(destination.count);
}

// A list with several holders: it goes with the last of them.
template <class T>
std::shared_ptr<datalist<T>> create_datalist() {
    return std::make_shared<datalist<T>>();
}

template <class T>
std::shared_ptr<datalist<T>> datalist_ref(const std::shared_ptr<datalist<T>>& list) {
    return list;
}

// Lists of elements that are made from a descriptor. Null and -1 tell that one could not be made.

template <class T>
constexpr typeinfo<datalist<T>> __datalist_typeinfo{"datalist", nullptr, datalist_free<T>, datalist_copy};

template <class T>
T* datalist_insert_type(datalist<typed_element<T>>& list, std::size_t position, const typeinfo<T>& type,
                        int argument) {
    auto element = type_create(type, argument);
    return element ? datalist_insert(list, position, std::move(element)).get() : nullptr;
}

template <class T>
T* datalist_append_type(datalist<typed_element<T>>& list, const typeinfo<T>& type) {
    return datalist_insert_type(list, list.count, type, 0);
}

template <class T>
int datalist_copy(datalist<typed_element<T>>& destination, const datalist<typed_element<T>>& source) {
    for (const auto& element : source) {
        auto copy = type_clone(*element.get_deleter().type, *element);
        if (!copy)
            return -1;
        datalist_append(destination, std::move(copy));
    }
    return static_cast<int>(destination.count);
}

} // namespace ata
