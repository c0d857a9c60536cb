#pragma once

#include "owners.h"

#include <string>

// The header values that every message carries, appended to a text as the library's own printers write
// them, but without a heap text for each part. Each gives false, and may have appended part of the value,
// where the library's printer refuses the record.

namespace zep {

bool print_uri(std::string& out, const osip_uri_t& uri);
// From, To, Contact, Route and Record-Route.
bool print_address(std::string& out, const osip_from_t& address);
bool print_via(std::string& out, const osip_via_t& via);
bool print_call_id(std::string& out, const osip_call_id_t& call_id);
bool print_cseq(std::string& out, const osip_cseq_t& cseq);
bool print_content_type(std::string& out, const osip_content_type_t& type);
// Content-Length, Allow, Content-Encoding and Mime-Version.
bool print_content_length(std::string& out, const osip_content_length_t& value);

// Any other record, through the library's printer.
template <class T>
bool print_record(std::string& out, const T& record) {
    char* text = nullptr;
    if (osip_record<T>::print(const_cast<T*>(&record), &text) != OSIP_SUCCESS || !text)
        return false;
    out.append(osip_ptr<char>(text).get());
    return true;
}

inline bool print_record(std::string& out, const osip_uri_t& uri) {
    return print_uri(out, uri);
}
inline bool print_record(std::string& out, const osip_from_t& address) {
    return print_address(out, address);
}
inline bool print_record(std::string& out, const osip_via_t& via) {
    return print_via(out, via);
}
inline bool print_record(std::string& out, const osip_call_id_t& call_id) {
    return print_call_id(out, call_id);
}
inline bool print_record(std::string& out, const osip_cseq_t& cseq) {
    return print_cseq(out, cseq);
}
inline bool print_record(std::string& out, const osip_content_type_t& type) {
    return print_content_type(out, type);
}
inline bool print_record(std::string& out, const osip_content_length_t& value) {
    return print_content_length(out, value);
}

} // namespace zep
