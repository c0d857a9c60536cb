#pragma once

#include <memory>
#include <string_view>

// Descriptors for types whose making or copying can fail. A missing operation means what C++ does by itself.

namespace ata {

template <class T>
struct typeinfo {
    static constexpr int size = sizeof(T);

    std::string_view name;
    int (*init)(T& element, int argument) = nullptr;        // negative on failure
    void (*free)(T& element) = nullptr;                     // runs before the destructor
    int (*copy)(T& destination, const T& source) = nullptr; // negative on failure
};

constexpr typeinfo<int> __int_typeinfo{"int"};

// The deleter of an element that was made from a descriptor.
template <class T>
struct type_free {
    const typeinfo<T>* type = nullptr;

    void operator()(T* element) const {
        if (type->free)
            type->free(*element);
        delete element;
    }
};

template <class T>
using typed_element = std::unique_ptr<T, type_free<T>>;

template <class T>
typed_element<T> type_create(const typeinfo<T>& type, int argument = 0) {
    auto element = std::make_unique<T>();
    if (type.init && type.init(*element, argument) < 0)
        return nullptr;
    return {element.release(), {&type}};
}

template <class T>
int type_copy(const typeinfo<T>& type, T& destination, const T& source) {
    if (type.copy)
        return type.copy(destination, source);
    destination = source;
    return type.size;
}

template <class T>
typed_element<T> type_clone(const typeinfo<T>& type, const T& source) {
    auto element = type_create(type);
    return element && type_copy(type, *element, source) >= 0 ? std::move(element) : nullptr;
}

} // namespace ata
