#pragma once

#include "owners.h"

#include <string>

// The header values that every message carries, appended to a text as the library's own printers write
// them, but without a heap text for each part. Each gives false, and may have appended part of the value,
// where the library's printer refuses the record.

namespace zep {

// Any record, through the library's printer; the overloads below print the common ones themselves.
template <class T>
bool print_record(std::string& out, const T& record) {
    char* text = nullptr;
    if (osip_record<T>::print(const_cast<T*>(&record), &text) != OSIP_SUCCESS || !text)
        return false;
    out.append(osip_ptr<char>(text).get());
    return true;
}

bool print_record(std::string& out, const osip_uri_t& uri);
// From, To, Contact, Route and Record-Route.
bool print_record(std::string& out, const osip_from_t& address);
bool print_record(std::string& out, const osip_via_t& via);
bool print_record(std::string& out, const osip_call_id_t& call_id);
bool print_record(std::string& out, const osip_cseq_t& cseq);
bool print_record(std::string& out, const osip_content_type_t& type);
// Content-Length, Allow, Content-Encoding and Mime-Version.
bool print_record(std::string& out, const osip_content_length_t& value);

} // namespace zep
