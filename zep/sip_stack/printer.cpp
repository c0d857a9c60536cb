#include "printer.h"

#include "escape.h"
#include "list_view.h"

#include "board/text.h"

#include <algorithm>

namespace zep {
namespace {

using board::view;

// What each part of a URI may carry unescaped besides letters and digits (RFC 3261, 25.1), as the library
// hands it to its escaping.
constexpr std::string_view user_allowed = "-_.!~*'()&=+$,;?/";
constexpr std::string_view password_allowed = "-_.!~*'()&=+$,";
constexpr std::string_view uri_param_allowed = "-_.!~*'()[]/:&+$";
constexpr std::string_view uri_header_allowed = "-_.!~*'()[]/?:+$";

// An IPv6 address goes into brackets.
void append_host(std::string& out, std::string_view host) {
    if (host.find(':') == std::string_view::npos)
        out.append(host);
    else
        out.append("[").append(host).append("]");
}

// ";name" or ";name=value", each part escaped with its own set when one is given.
void append_params(std::string& out, const osip_list_t& params, std::string_view separator,
                   const std::string_view* allowed = nullptr) {
    for (const auto& param : list_view<osip_generic_param_t>(params)) {
        out.append(separator);
        if (allowed)
            append_uri_escaped(out, view(param.gname), *allowed);
        else
            out.append(view(param.gname));
        if (!param.gvalue)
            continue;
        out += '=';
        if (allowed)
            append_uri_escaped(out, view(param.gvalue), *allowed);
        else
            out.append(view(param.gvalue));
    }
}

} // namespace

bool print_record(std::string& out, const osip_uri_t& uri) {
    if (!uri.host && !uri.string)
        return false;
    if (!uri.scheme && uri.string)
        return false;
    out.append(uri.scheme ? view(uri.scheme) : "sip").append(":");
    // A URI of another scheme that the library keeps whole.
    if (uri.string)
        return out.append(view(uri.string)), true;
    if (uri.username) {
        append_uri_escaped(out, view(uri.username), user_allowed);
        if (uri.password) {
            out += ':';
            append_uri_escaped(out, view(uri.password), password_allowed);
        }
        out += '@';
    }
    append_host(out, view(uri.host));
    if (uri.port)
        out.append(":").append(view(uri.port));
    append_params(out, uri.url_params, ";", &uri_param_allowed);
    bool first_header = true;
    for (const auto& header : list_view<osip_uri_header_t>(uri.url_headers)) {
        out += first_header ? '?' : '&';
        first_header = false;
        append_uri_escaped(out, view(header.gname), uri_header_allowed);
        out += '=';
        append_uri_escaped(out, view(header.gvalue), uri_header_allowed);
    }
    return true;
}

bool print_record(std::string& out, const osip_from_t& address) {
    if (!address.url)
        return false;
    if (address.displayname)
        out.append(view(address.displayname)).append(" ");
    out += '<';
    if (!print_record(out, *address.url))
        return false;
    out += '>';
    append_params(out, address.gen_params, ";");
    return true;
}

bool print_record(std::string& out, const osip_via_t& via) {
    if (!via.version || !via.protocol || !via.host)
        return false;
    out.append("SIP/").append(view(via.version)).append("/").append(view(via.protocol)).append(" ");
    append_host(out, view(via.host));
    if (via.port)
        out.append(":").append(view(via.port));
    append_params(out, via.via_params, ";");
    if (via.comment)
        out.append(" (").append(view(via.comment)).append(")");
    return true;
}

bool print_record(std::string& out, const osip_call_id_t& call_id) {
    if (!call_id.number)
        return false;
    out.append(view(call_id.number));
    if (call_id.host)
        out.append("@").append(view(call_id.host));
    return true;
}

bool print_record(std::string& out, const osip_cseq_t& cseq) {
    if (!cseq.number || !cseq.method)
        return false;
    out.append(view(cseq.number)).append(" ").append(view(cseq.method));
    return true;
}

bool print_record(std::string& out, const osip_content_type_t& type) {
    const list_view<osip_generic_param_t> params(type.gen_params);
    const bool plain =
        type.type && type.subtype &&
        std::all_of(params.begin(), params.end(), [](const auto& param) { return param.gvalue; });
    // The library refuses a parameter without a value; it is left to say so.
    if (!plain)
        return print_record<osip_content_type_t>(out, type);
    out.append(view(type.type)).append("/").append(view(type.subtype));
    append_params(out, type.gen_params, "; ");
    return true;
}

bool print_record(std::string& out, const osip_content_length_t& value) {
    if (!value.value)
        return false;
    out.append(view(value.value));
    return true;
}

} // namespace zep
