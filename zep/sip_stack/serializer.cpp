#include "serializer.h"

#include "message.h"

#include "printer.h"

#include "board/text.h"

#include <charconv>
#include <cstring>

namespace zep {
namespace {

using board::view;

constexpr std::size_t telephone_event_size = 4;
// Enough for nearly every message, so that the text is seldom moved while it grows.
constexpr std::size_t likely_size = 4000;
// Content-Length is right-aligned in this many characters.
constexpr std::size_t length_field = 5;

// The library's own marks of its cached text.
constexpr int text_valid = 1;
constexpr int text_to_rebuild = 2;

// Writes the lines before the body into one text, and remembers when one could not be written.
class head_writer {
public:
    // The text is built in `scratch`, which keeps its size from one message to the next: a large block taken
    // from the heap for each message would cost more than the message, the more so the longer the agent runs.
    explicit head_writer(std::string& scratch) : text_(scratch) {
        text_.clear();
        text_.reserve(likely_size);
    }

    // A line is opened, its text appended to text(), and the line closed.
    void open_line() { line_start_ = text_.size(); }
    void open(std::string_view name) {
        open_line();
        text_.append(name).append(": ");
    }

    void close() {
        const std::string_view line = std::string_view(text_).substr(line_start_);
        // The last defence against a text that would add a header of its own.
        ok_ = ok_ && !line.empty() && line.find('\r') == std::string_view::npos &&
              line.find('\n') == std::string_view::npos;
        text_.append("\r\n");
    }

    void header(std::string_view name, std::string_view value) {
        open(name);
        text_.append(value);
        close();
    }

    // Nothing for null. A record must not print as nothing.
    template <class T>
    void record(std::string_view name, const T* record) {
        if (!record)
            return;
        open(name);
        value(*record);
        close();
    }

    template <class T>
    void value(const T& record) {
        const std::size_t before = text_.size();
        ok_ = print_record(text_, record) && ok_ && text_.size() > before;
    }

    template <class T>
    void line_each(std::string_view name, const osip_list_t& list) {
        for (const T& item : list_view<T>(list))
            record(name, &item);
    }

    // An empty value is no failure here.
    template <class T>
    void one_line(std::string_view name, const osip_list_t& list) {
        if (list_view<T>(list).empty())
            return;
        open(name);
        bool first = true;
        for (const T& item : list_view<T>(list)) {
            text_.append(first ? "" : ", ");
            first = false;
            const std::size_t before = text_.size();
            if (!print_record(text_, item))
                text_.resize(before);
        }
        close();
    }

    std::string& text() { return text_; }
    bool ok() const { return ok_; }

private:
    std::string& text_;
    std::size_t line_start_ = 0;
    bool ok_ = true;
};

void write_start_line(head_writer& out, const osip_message_t& message) {
    const std::string_view version = message.sip_version ? message.sip_version : "SIP/2.0";
    std::string& text = out.text();
    out.open_line();
    if (!is_request(message)) {
        char digits[16];
        const auto status = std::to_chars(digits, std::end(digits), message.status_code).ptr;
        text.append(version)
            .append(" ")
            .append(digits, status)
            .append(" ")
            .append(view(message.reason_phrase));
    } else if (message.req_uri) {
        text.append(message_method(message)).append(" ");
        out.value(*message.req_uri);
        text.append(" ").append(version);
    }
    // Closed as a header line without a name.
    out.close();
}

void write_other_headers(head_writer& out, const osip_list_t& headers) {
    std::string& text = out.text();
    for (const auto& header : list_view<osip_header_t>(headers)) {
        // The parser keeps these names in lower case.
        const std::string_view name = view(header.hname);
        out.open_line();
        if (!name.empty())
            text.append(1, board::to_upper(name.substr(0, 1)).front()).append(name.substr(1));
        text.append(": ").append(view(header.hvalue));
        out.close();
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
    for (const auto& contact : message_contacts(message)) {
        if (contact.url)
            out.record("Contact", &contact);
        else
            out.header("Contact", "*");
    }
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

// A part of a multipart body comes with its own headers, which the library prints.
bool append_body(std::string& out, const osip_body_t& body) {
    if (body.body && !body.content_type &&
        (!body.headers || list_view<osip_header_t>(*body.headers).empty())) {
        out.append(body.body, body.length);
        return true;
    }
    char* text = nullptr;
    std::size_t length = 0;
    if (osip_body_to_str(&body, &text, &length) != OSIP_SUCCESS)
        return false;
    out.append(osip_ptr<char>(text).get(), length);
    return true;
}

bool append_bodies(std::string& out, const osip_message_t& message) {
    const std::size_t start = out.size();
    for (const auto& body : list_view<osip_body_t>(message.bodies)) {
        out.append(message.mime_version ? "--++\r\n" : "");
        if (!append_body(out, body))
            return false;
    }
    if (message.mime_version && out.size() > start)
        out.append("--++--\r\n");
    return true;
}

// Counts the body after it has been written, into the room left for it.
void fill_content_length(std::string& text, std::size_t room, std::size_t body_start) {
    char digits[24];
    const std::size_t body_size = text.size() - body_start;
    const auto end = std::to_chars(digits, std::end(digits), body_size).ptr;
    const auto size = static_cast<std::size_t>(end - digits);
    if (body_size == 0)
        text.replace(room, length_field, "0");
    else if (size <= length_field)
        text.replace(room + length_field - size, size, digits, size);
    else
        text.replace(room, length_field, digits, size);
}

std::optional<std::string> build(const osip_message_t& message, bool skip_route) {
    if (!message.from || !message.to)
        return std::nullopt;
    // One thread prints.
    static std::string scratch;
    head_writer out(scratch);
    write_start_line(out, message);
    write_headers(out, message, skip_route);
    std::string& text = out.text();
    out.open("Content-Length");
    const std::size_t room = text.size();
    text.append(length_field, ' ');
    out.close();
    text.append("\r\n");
    const std::size_t body_start = text.size();
    if (!append_bodies(text, message) || !out.ok())
        return std::nullopt;
    fill_content_length(text, room, body_start);
    return text;
}

// The library frees what is cached with the message.
void keep_text(const osip_message_t& message, std::string_view text) {
    auto& cached = const_cast<osip_message_t&>(message);
    osip_free(cached.message);
    cached.message = static_cast<char*>(osip_malloc(text.size() + 1));
    cached.message_length = cached.message ? text.size() : 0;
    cached.message_property = cached.message ? text_valid : text_to_rebuild;
    if (cached.message)
        std::memcpy(cached.message, text.data(), text.size()), cached.message[text.size()] = '\0';
}

} // namespace

std::optional<std::string> osip_message_to_str_route(const osip_message_t& message, bool skip_route) {
    if (!message.from || !message.to)
        return std::nullopt;
    if (!skip_route && message.message_property == text_valid && message.message)
        return std::string(message.message, message.message_length);
    auto text = build(message, skip_route);
    if (text)
        keep_text(message, *text);
    return text;
}

std::optional<std::string> osip_message_to_str(const osip_message_t& message) {
    return osip_message_to_str_route(message, false);
}

std::optional<std::string> osip_message_to_str2_route(const osip_message_t& message, bool skip_route) {
    const auto body = message_body(message);
    if (!message.from || !message.to || !message.content_length || !body ||
        body->size() != telephone_event_size)
        return std::nullopt;
    auto text = build(message, skip_route);
    if (text)
        keep_text(message, std::string_view(text->c_str()));
    return text;
}

std::optional<std::string> osip_message_to_str2(const osip_message_t& message) {
    return osip_message_to_str2_route(message, false);
}

} // namespace zep
