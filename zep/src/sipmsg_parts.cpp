#include "sipmsg_parts.h"

#include "app.h"
#include "log.h"

#include "zep/sip_stack/parser.h"

#include "board/random.h"
#include "board/syscfg.h"
#include "board/text.h"

#include <climits>

namespace zep {
namespace {

constexpr std::size_t max_party_id_length = 127;

address_ptr tagged_address(std::string_view text, std::string_view tag) {
    auto address = parse_as<osip_from_t>(text);
    if (address && !tag.empty())
        address_set_tag(*address, tag);
    return address;
}

} // namespace

message_ptr start_request(const phone& ph, std::string_view method) {
    auto request = make_record<osip_message_t>();
    set_text(request->sip_method, method);
    set_text(request->sip_version, "SIP/2.0");
    const char* rport = method == "INVITE" || method == "ACK" ? ";rport" : "";
    list_append(request->vias,
                parse_as<osip_via_t>(strformat("SIP/2.0/UDP %s%s;branch=z9hG4bK%u", ph.s_advertised_address,
                                               rport, board::random_u32())));
    return request;
}

message_ptr start_request_like(const phone& ph, std::string_view method, const osip_message_t& earlier) {
    auto request = start_request(ph, method);
    set_record(request->req_uri, clone_of(earlier.req_uri));
    list_append_copies(request->routes, message_routes(earlier));
    copy_parties(earlier, *request);
    return request;
}

message_ptr finish_request(message_ptr request) {
    if (has_mandatory_headers(*request))
        return request;
    LOG_FAILED();
    return nullptr;
}

void set_request_uri(osip_message_t& request, std::string_view text) {
    set_record(request.req_uri, parse_as<osip_uri_t>(text));
}

void add_udp_transport(osip_message_t& request) {
    if (request.req_uri)
        set_param(request.req_uri->url_params, "transport", "udp");
}

void set_to(osip_message_t& request, std::string_view text, std::string_view tag) {
    set_record(request.to, tagged_address(text, tag));
}

void set_from(osip_message_t& request, std::string_view text, std::string_view tag) {
    set_record(request.from, tagged_address(text, tag));
}

void set_own_call_id(osip_message_t& request, const phone& ph, std::string_view number) {
    set_record(request.call_id, make_record<osip_call_id_t>());
    set_text(request.call_id->number, number);
    call_id_set_host(*request.call_id, ph);
}

void set_cseq(osip_message_t& request, int number) {
    set_record(request.cseq, parse_as<osip_cseq_t>(strformat("%d %s", number, message_method(request))));
}

void copy_parties(const osip_message_t& source, osip_message_t& target) {
    set_record(target.from, clone_of(source.from));
    set_record(target.to, clone_of(source.to));
    set_record(target.call_id, clone_of(source.call_id));
}

void add_standard_headers(osip_message_t& request, const phone& ph) {
    message_add_header(request, "Max-Forwards", std::to_string(ph.i_max_forwards));
    add_user_agent(request, ph);
}

void add_mac_header(osip_message_t& request) {
    if (options.gi_fast_crypt)
        message_add_header(request, "MAC", board::getsyscfg("MAC0%-").value_or(""));
}

void add_remote_party_id(osip_message_t& request, std::string_view party) {
    const std::string value = strformat("%s;party=calling;screen=no;privacy=off", party);
    message_add_header(request, "Remote-Party-ID", value.substr(0, max_party_id_length));
}

void add_subscription_headers(osip_message_t& request, const alias& account, std::string_view event) {
    message_add_header(request, "Event", event);
    message_add_header(request, "Expires", std::to_string(account.i_subscribe_expires));
    osip_message_set_accept(&request, "application/simple-message-summary");
}

std::string quoted_name(std::string_view name) {
    std::string text = "\"";
    for (const char character : board::without_controls(name)) {
        if (character == '"' || character == '\\')
            text += '\\';
        text += character;
    }
    return text + '"';
}

int next_cseq(int& counter) {
    counter = counter < INT_MAX ? counter + 1 : 1;
    return counter;
}

int next_cseq_for_refer_or_bye(call& cl) {
    osip_dialog_t& dialog = *cl.pst_dialog;
    if (dialog.local_cseq == no_cseq)
        return next_cseq(cl.pst_contact ? cl.pst_contact->i_call_cseq : dialog.remote_cseq);
    if (cl.pst_contact)
        next_cseq(cl.pst_contact->i_call_cseq);
    return next_cseq(dialog.local_cseq);
}

int next_cseq_in_step(osip_dialog_t& dialog, contact* identity) {
    if (dialog.local_cseq == no_cseq)
        return next_cseq(identity ? identity->i_call_cseq : dialog.remote_cseq);
    const int number = next_cseq(dialog.local_cseq);
    if (identity)
        identity->i_call_cseq = number;
    return number;
}

std::string_view server_of(const alias& account) {
    return account.s_server.empty() ? account.parent.parent.s_registrar : account.s_server;
}

std::string_view domain_of(const alias& account) {
    return account.s_home_domain.empty() ? server_of(account) : account.s_home_domain;
}

} // namespace zep
