#include "parser.h"

#include "message.h"

#include "zep/src/log.h"

#include "board/text.h"

#include <algorithm>
#include <utility>

namespace zep {
namespace {

using board::view;

constexpr int lowest_status = 100;
constexpr int highest_status = 699;

void ignore_trace(const char*, int, osip_trace_level_t, const char*, va_list) {}

void report(int line, const char* what) {
    print("%s %d: %s\n", __FILE__, line, what);
}

void drop_if_valueless(osip_list_t& params, std::string_view name) {
    const list_view<osip_generic_param_t> all(params);
    while (true) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const osip_generic_param_t& param) {
            return !param.gvalue && board::iequals(view(param.gname), name);
        });
        if (found == all.end())
            return;
        list_take<osip_generic_param_t>(params, static_cast<int>(std::distance(all.begin(), found)));
    }
}

// The library matches and routes by these, and crashes on one that has no value.
void drop_valueless_keys(osip_message_t& message) {
    for (osip_from_t* party : {message.from, message.to})
        if (party)
            drop_if_valueless(party->gen_params, "tag");
    if (osip_via_t* via = message_vias(message).first())
        for (const char* name : {"branch", "maddr", "received"})
            drop_if_valueless(via->via_params, name);
}

// A failed parse leaves in `message` what was read before the failure.
bool parse_into(osip_message_t& message, std::string_view text) {
    prepare_library();
    // One thread parses, and a datagram seldom outgrows the copy of the one before.
    static std::string input;
    input.assign(text).append(4, '\0');
    const int result = ::osip_message_parse(&message, input.c_str(), text.size());
    drop_valueless_keys(message);
    return result == OSIP_SUCCESS;
}

// The start line and the headers, without the two that promise a body.
std::string head_without_body(std::string_view text) {
    std::string head;
    bool skipping = false;
    for (std::optional rest = text; rest;) {
        const auto [line, tail] = board::cut(*rest, '\n');
        rest = tail;
        if (line.empty() || line == "\r")
            break;
        if (line.front() != ' ' && line.front() != '\t') { // else the line continues a header
            const auto name = board::to_upper(board::trim(board::cut(line, ':').head));
            skipping = name == "CONTENT-LENGTH" || name == "L" || name == "CONTENT-TYPE" || name == "C";
        }
        if (!skipping)
            head.append(line).append(line.ends_with('\r') ? "\n" : "\r\n");
    }
    return head + "\r\n";
}

// One that does not print as nothing.
bool has_call_id(const osip_message_t& message) {
    const osip_call_id_t* call_id = message.call_id;
    return call_id && call_id->number && (*call_id->number || call_id->host);
}

bool has_start_line(const osip_message_t& message) {
    if (is_request(message))
        return !message_method(message).empty() && message.req_uri;
    return message.status_code >= lowest_status && message.status_code <= highest_status;
}

} // namespace

void prepare_library() {
    static const int prepared [[maybe_unused]] = [] {
        osip_trace_initialize_func(TRACE_LEVEL0, ignore_trace);
        return parser_init();
    }();
}

message_ptr osip_message_parse(std::string_view text) {
    auto whole = make_record<osip_message_t>();
    if (parse_into(*whole, text))
        return whole;

    // The library does not say which part it refused, so it is shown the head alone.
    auto message = make_record<osip_message_t>();
    if (!parse_into(*message, head_without_body(text))) {
        const bool start_line_read = message->req_uri || message->reason_phrase;
        report(__LINE__,
               start_line_read ? "error in msg_header_parse()." : "Could not parse start line of message.");
        return nullptr;
    }
    report(__LINE__, "error in msg_osip_body_parse().");
    std::swap(message->content_type, whole->content_type);
    std::swap(message->content_length, whole->content_length);
    std::swap(message->bodies, whole->bodies); // the parts of a multipart body before the bad one
    return message;
}

message_ptr osip_message_parse2(std::string_view text) {
    auto message = make_record<osip_message_t>();
    return parse_into(*message, text) ? std::move(message) : nullptr;
}

bool has_mandatory_headers(const osip_message_t& message) {
    const osip_via_t* via = message_vias(message).first();
    return has_start_line(message) && via && !view(via->host).empty() && via->protocol &&
           address_uri(message.from) && address_uri(message.to) && has_call_id(message) && message.cseq &&
           board::is_decimal(view(message.cseq->number)) && !message_cseq_method(message).empty();
}

} // namespace zep

// The library's own leaks the first Content-Type of a body part that has two. Its parser calls this through
// the dynamic linker, which prefers the program's definition.
extern "C" int osip_body_set_contenttype(osip_body_t* body, const char* hvalue) {
    zep::set_record(body->content_type, zep::parse_as<osip_content_type_t>(board::view(hvalue)));
    return body->content_type ? OSIP_SUCCESS : OSIP_SYNTAXERROR;
}
