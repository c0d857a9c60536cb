#include "serializer.h"

#include "message.h"

#include "board/format.h"
#include "board/text.h"

namespace zep {
namespace {

using board::strformat;
using board::view;

constexpr std::size_t telephone_event_size = 4;

// Collects the lines before the body, and remembers when one could not be written.
class head_writer {
public:
    void line(std::string_view text) {
        // The last defence against a text that would add a header of its own.
        ok_ = ok_ && !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
        text_.append(text).append("\r\n");
    }

    void header(std::string_view name, std::string_view value) { line(strformat("%s: %s", name, value)); }

    // Nothing for null.
    template <class T>
    void record(std::string_view name, const T* record) {
        if (record)
            header(name, value_of(*record));
    }

    template <class T>
    void line_each(std::string_view name, const osip_list_t& list) {
        for (const T& item : list_view<T>(list))
            record(name, &item);
    }

    template <class T>
    void one_line(std::string_view name, const osip_list_t& list) {
        std::string values;
        for (const T& item : list_view<T>(list))
            values.append(values.empty() ? "" : ", ").append(to_text(&item));
        if (!list_view<T>(list).empty())
            header(name, values);
    }

    template <class T>
    std::string value_of(const T& record) {
        std::string value = to_text(&record);
        ok_ = ok_ && !value.empty();
        return value;
    }

    std::optional<std::string> followed_by(std::string_view body) const {
        return ok_ ? std::optional(text_ + "\r\n" + std::string(body)) : std::nullopt;
    }

private:
    std::string text_;
    bool ok_ = true;
};

void write_start_line(head_writer& out, const osip_message_t& message) {
    const std::string_view version = message.sip_version ? message.sip_version : "SIP/2.0";
    if (!is_request(message))
        out.line(strformat("%s %d %s", version, message.status_code, view(message.reason_phrase)));
    else if (message.req_uri)
        out.line(strformat("%s %s %s", message_method(message), out.value_of(*message.req_uri), version));
    else
        out.line("");
}

void write_other_headers(head_writer& out, const osip_list_t& headers) {
    for (const auto& header : list_view<osip_header_t>(headers)) {
        // The parser keeps these names in lower case.
        const std::string_view name = view(header.hname);
        out.header(board::to_upper(name.substr(0, 1)).append(name.substr(name.empty() ? 0 : 1)),
                   view(header.hvalue));
    }
}

void write_headers(head_writer& out, const osip_message_t& message, bool skip_route) {
    out.line_each<osip_via_t>("Via", message.vias);
    out.line_each<osip_record_route_t>("Record-Route", message.record_routes);
    if (!skip_route)
        out.line_each<osip_route_t>("Route", message.routes);
    out.record("From", message.from);
    out.record("To", message.to);
    out.record("Call-ID", message.call_id);
    out.record("CSeq", message.cseq);
    for (const auto& contact : message_contacts(message))
        out.header("Contact", contact.url ? out.value_of(contact) : "*");
    out.line_each<osip_authorization_t>("Authorization", message.authorizations);
    out.line_each<osip_www_authenticate_t>("WWW-Authenticate", message.www_authenticates);
    out.line_each<osip_proxy_authenticate_t>("Proxy-Authenticate", message.proxy_authenticates);
    out.line_each<osip_proxy_authorization_t>("Proxy-Authorization", message.proxy_authorizations);
    write_other_headers(out, message.headers);
    out.one_line<osip_allow_t>("Allow", message.allows);
    out.record("Content-Type", message.content_type);
    out.one_line<osip_content_encoding_t>("Content-Encoding", message.content_encodings);
    out.record("Mime-Version", message.mime_version);
    out.line_each<osip_call_info_t>("Call-Info", message.call_infos);
    out.line_each<osip_alert_info_t>("Alert-Info", message.alert_infos);
    out.line_each<osip_error_info_t>("Error-Info", message.error_infos);
    out.one_line<osip_accept_t>("Accept", message.accepts);
    out.one_line<osip_accept_encoding_t>("Accept-Encoding", message.accept_encodings);
    out.one_line<osip_accept_language_t>("Accept-Language", message.accept_languages);
}

// A part of a multipart body comes with its own headers.
std::optional<std::string> body_text(const osip_body_t& body) {
    char* text = nullptr;
    std::size_t length = 0;
    if (osip_body_to_str(&body, &text, &length) != OSIP_SUCCESS)
        return std::nullopt;
    return std::string(osip_ptr<char>(text).get(), length);
}

std::optional<std::string> bodies_text(const osip_message_t& message) {
    std::string text;
    for (const auto& body : list_view<osip_body_t>(message.bodies)) {
        const auto part = body_text(body);
        if (!part)
            return std::nullopt;
        text.append(message.mime_version ? "--++\r\n" : "").append(*part);
    }
    return message.mime_version && !text.empty() ? text + "--++--\r\n" : text;
}

} // namespace

std::optional<std::string> osip_message_to_str_route(const osip_message_t& message, bool skip_route) {
    const auto body = bodies_text(message);
    if (!message.from || !message.to || !body)
        return std::nullopt;
    head_writer out;
    write_start_line(out, message);
    write_headers(out, message, skip_route);
    out.header("Content-Length", body->empty() ? "0" : strformat("%5d", body->size()));
    return out.followed_by(*body);
}

std::optional<std::string> osip_message_to_str(const osip_message_t& message) {
    return osip_message_to_str_route(message, false);
}

std::optional<std::string> osip_message_to_str2_route(const osip_message_t& message, bool skip_route) {
    if (!message.content_length || message_body(message).value_or("").size() != telephone_event_size)
        return std::nullopt;
    return osip_message_to_str_route(message, skip_route);
}

std::optional<std::string> osip_message_to_str2(const osip_message_t& message) {
    return osip_message_to_str2_route(message, false);
}

} // namespace zep
