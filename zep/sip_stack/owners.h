#pragma once

// libosip2's headers need these and do not include them.
#include <sys/time.h>

#include <cstdlib>
#include <ctime>

#include <osip2/osip.h>
#include <osip2/osip_dialog.h>
#include <osipparser2/sdp_message.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// Owners for the records of libosip2, and the four things that every record can do: be made, parsed,
// copied and printed.

namespace zep {

// The library's functions for one kind of record.
template <class T>
struct osip_record;

#define ZEP_OSIP_RECORD(prefix)                                                                              \
    template <>                                                                                              \
    struct osip_record<prefix##_t> {                                                                         \
        static constexpr auto init = prefix##_init;                                                          \
        static constexpr auto release = prefix##_free;                                                       \
        static constexpr auto parse = prefix##_parse;                                                        \
        static constexpr auto clone = prefix##_clone;                                                        \
        static constexpr auto print = prefix##_to_str;                                                       \
    }

ZEP_OSIP_RECORD(osip_message); // parsed by parser.h and printed by serializer.h
ZEP_OSIP_RECORD(osip_uri);
ZEP_OSIP_RECORD(osip_from); // also To, Contact, Route and Record-Route
ZEP_OSIP_RECORD(osip_via);
ZEP_OSIP_RECORD(osip_call_id);
ZEP_OSIP_RECORD(osip_cseq);
ZEP_OSIP_RECORD(osip_authorization);    // also Proxy-Authorization
ZEP_OSIP_RECORD(osip_www_authenticate); // also Proxy-Authenticate
ZEP_OSIP_RECORD(osip_content_type);     // also Accept
ZEP_OSIP_RECORD(osip_content_length);   // also Allow, Content-Encoding and Mime-Version
ZEP_OSIP_RECORD(osip_call_info);        // also Alert-Info and Error-Info
ZEP_OSIP_RECORD(osip_accept_encoding);  // also Accept-Language
ZEP_OSIP_RECORD(sdp_message);

#undef ZEP_OSIP_RECORD

struct osip_deleter {
    template <class T>
    void operator()(T* record) const {
        osip_record<T>::release(record);
    }
    void operator()(osip_dialog_t* dialog) const { osip_dialog_free(dialog); }
    void operator()(osip_event_t* event) const { osip_event_free(event); }
    void operator()(osip_generic_param_t* param) const { osip_generic_param_free(param); }
    void operator()(char* text) const { osip_free(text); }
};

template <class T>
using osip_ptr = std::unique_ptr<T, osip_deleter>;

using message_ptr = osip_ptr<osip_message_t>;
using uri_ptr = osip_ptr<osip_uri_t>;
using address_ptr = osip_ptr<osip_from_t>;
using call_id_ptr = osip_ptr<osip_call_id_t>;
using authorization_ptr = osip_ptr<osip_authorization_t>;
using challenge_ptr = osip_ptr<osip_www_authenticate_t>;
using dialog_ptr = osip_ptr<osip_dialog_t>;
using sdp_ptr = osip_ptr<sdp_message_t>;

// A copy of `text` for a library function that takes the ownership of its argument.
char* osip_text(std::string_view text);

// Replaces a text member of a library record.
void set_text(char*& member, std::string_view text);

// Replaces a record member of a library record.
template <class T>
void set_record(T*& member, osip_ptr<T> record) {
    const osip_ptr<T> old(member);
    member = record.release();
}

// A copy of `text` for the library's parsers. After a bare line feed at its end they skip two characters, so
// one terminator is not enough.
std::string parser_input(std::string_view text);

// An empty record: make_record<sdp_message_t>().
template <class T>
osip_ptr<T> make_record() {
    T* record = nullptr;
    if (osip_record<T>::init(&record) != OSIP_SUCCESS)
        throw std::bad_alloc();
    return osip_ptr<T>(record);
}

// Null when the text does not parse: parse_as<osip_to_t>("<sip:100@host>"), parse_as<sdp_message_t>(body).
template <class T>
osip_ptr<T> parse_as(std::string_view text) {
    auto record = make_record<T>();
    if (osip_record<T>::parse(record.get(), parser_input(text).c_str()) != OSIP_SUCCESS)
        return nullptr;
    return record;
}

// The casts below are for the SDP functions, which only read their argument but do not say so.

// Null for null, and for a record too incomplete to copy. The copy of a message is made to be changed, and
// our changes reach its members directly, so it prints itself anew.
template <class T>
osip_ptr<T> clone_of(const T* record) {
    T* copy = nullptr;
    if (!record || osip_record<T>::clone(const_cast<T*>(record), &copy) != OSIP_SUCCESS)
        return nullptr;
    if constexpr (std::is_same_v<T, osip_message_t>)
        osip_message_force_update(copy);
    return osip_ptr<T>(copy);
}

// A header's value, a URI or an SDP as text. Empty for null, and for a record too incomplete to print.
template <class T>
std::string to_text(const T* record) {
    char* text = nullptr;
    if (!record || osip_record<T>::print(const_cast<T*>(record), &text) != OSIP_SUCCESS || !text)
        return {};
    return osip_ptr<char>(text).get();
}

} // namespace zep
