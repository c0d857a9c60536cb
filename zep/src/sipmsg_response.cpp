#include "sipmsg_response.h"

#include "log.h"
#include "phone.h"
#include "sipmsg_parts.h"

#include "zep/sip_stack/parser.h"

namespace zep {
namespace {

constexpr struct {
    int status;
    std::string_view reason;
} g_reason_map[] = {
    {SIP_TRYING, "Trying"},
    {SIP_RINGING, "Ringing"},
    {SIP_SESSION_PROGRESS, "Ringing"}, // on purpose: the line rings all the same
    {SIP_OK, "OK"},
    {SIP_ACCEPTED, "Accepted"},
    {SIP_MOVED_TEMPORARILY, "Moved Temporarily"},
    {SIP_BAD_REQUEST, "Bad Request"},
    {SIP_FORBIDDEN, "Forbidden"},
    {SIP_NOT_FOUND, "Not Found"},
    {SIP_REQUEST_TIME_OUT, "Request Timeout"},
    {SIP_TEMPORARILY_UNAVAILABLE, "Temporarily Unavailable"},
    {SIP_CALL_TRANSACTION_DOES_NOT_EXIST, "Call/Transaction Does Not Exist"},
    {SIP_BUSY_HERE, "Busy Here"},
    {SIP_REQUEST_TERMINATED, "Request Terminated"},
    {SIP_606_NOT_ACCEPTABLE, "Not Acceptable"},
};

message_ptr start_response(const osip_message_t& request, const phone& ph, int status) {
    auto response = make_record<osip_message_t>();
    set_text(response->sip_version, "SIP/2.0");
    response->status_code = status;
    set_text(response->reason_phrase, get_reason(status));
    copy_parties(request, *response);
    set_record(response->cseq, clone_of(request.cseq));
    add_user_agent(*response, ph);
    if (vias_copy(request, *response) && record_routes_copy(request, *response) &&
        has_mandatory_headers(*response))
        return response;
    LOG_TEXT("sip message init error!");
    return nullptr;
}

} // namespace

std::string_view get_reason(int status) {
    for (const auto& row : g_reason_map)
        if (row.status == status)
            return row.reason;
    return "Unknown";
}

bool vias_copy(const osip_message_t& source, osip_message_t& target) {
    return list_append_copies(target.vias, message_vias(source));
}

bool record_routes_copy(const osip_message_t& source, osip_message_t& target) {
    return list_append_copies(target.record_routes, message_record_routes(source));
}

// A Route in a response is not SIP's way, but it is how answers reach the account's outbound proxy.
message_ptr build_response_msg(const osip_message_t& request, const phone& ph, int status) {
    LOG_TEXT("build response msg !!!!!!!!!!!!!!!!!!");
    auto response = start_response(request, ph, status);
    if (response && set_route2(*response, ph, request) != 0)
        LOG_TEXT("set route fail!");
    return response;
}

message_ptr build_3xx_msg(const osip_message_t& request, const alias& account, int status) {
    auto response = start_response(request, account.parent.parent, status);
    if (!response)
        return nullptr;
    message_add_contact(*response, strformat("<%s>", sip_uri(account.s_forward_number, account.s_server)));
    set_route_by_alias(*response, &account);
    return response;
}

} // namespace zep
