#include "sipmsg_auth.h"

#include "alias.h"
#include "call.h"
#include "digest.h"
#include "log.h"
#include "md5.h"
#include "sipmsg.h"

#include "board/clock.h"
#include "board/text.h"

namespace zep {
namespace {

using board::view;

// Also when a nonce is answered twice.
constexpr std::string_view nonce_count = "00000001";

// The first that the challenge offers, if we know it.
std::string_view chosen_qop(const osip_www_authenticate_t& challenge) {
    for (const std::string_view qop : {"auth-int", "auth"})
        if (board::istarts_with(unq(view(challenge.qop_options)), qop))
            return qop;
    return "";
}

void set_quoted(char*& member, std::string_view text) {
    set_text(member, strformat("\"%s\"", text));
}

// Puts an answer first in `headers`, one of the request's two lists, and returns it.
const osip_authorization_t* add_answer(osip_list_t& headers, authorization_ptr answer) {
    if (list_prepend(headers, std::move(answer)))
        return list_view<osip_authorization_t>(headers).first();
    LOG_TEXT("create auth error!");
    return nullptr;
}

int keep_copy(const osip_authorization_t* answer, authorization_ptr& kept) {
    if (!answer)
        return -1;
    kept = clone_of(answer);
    return 0;
}

} // namespace

authorization_ptr create_auth(const osip_www_authenticate_t* challenge, const osip_message_t& request,
                              const contact& identity) {
    if (!challenge)
        return nullptr;
    const std::string_view algorithm = unq(view(challenge->algorithm));
    const std::string_view realm = unq(view(challenge->realm));
    const std::string_view nonce = unq(view(challenge->nonce));
    const std::string_view opaque = unq(view(challenge->opaque));
    const std::string_view qop = chosen_qop(*challenge);
    const std::string cnonce =
        qop.empty() ? "" : strformat("%08x", static_cast<std::uint32_t>(board::wall_time()));
    // Exactly as the start line shows it, since the server compares the two.
    const std::string target = to_text(request.req_uri);

    const std::string ha1 =
        DigestCalcHA1(algorithm, identity.s_login, realm, identity.s_password, nonce, cnonce);
    const std::string response =
        DigestCalcResponse(ha1, nonce, nonce_count, cnonce, qop, message_method(request), target,
                           CvtHex(MD5(message_body(request).value_or(""))));
    LOG_VALUES("response = %s", response);

    auto answer = make_record<osip_authorization_t>();
    set_text(answer->auth_type, "Digest");
    set_quoted(answer->username, identity.s_login);
    set_quoted(answer->realm, realm);
    set_quoted(answer->nonce, nonce);
    set_quoted(answer->uri, target);
    set_quoted(answer->response, response);
    if (!algorithm.empty())
        set_text(answer->algorithm, algorithm);
    if (!qop.empty()) {
        set_text(answer->message_qop, qop);
        set_quoted(answer->cnonce, cnonce);
        set_text(answer->nonce_count, nonce_count);
    }
    if (!opaque.empty())
        set_quoted(answer->opaque, opaque);
    return answer;
}

int add_www_auth(osip_message_t& request, call* cl, contact& identity,
                 const osip_www_authenticate_t* challenge) {
    auto answer = create_auth(challenge, request, identity);
    return keep_copy(add_answer(request.authorizations, std::move(answer)),
                     cl ? cl->pst_authorization : identity.pst_authorization);
}

int add_proxy_auth(osip_message_t& request, call* cl, contact& identity,
                   const osip_proxy_authenticate_t* challenge) {
    auto answer = create_auth(challenge, request, identity);
    return keep_copy(add_answer(request.proxy_authorizations, std::move(answer)),
                     cl ? cl->pst_proxy_authorization : identity.pst_proxy_authorization);
}

int add_www_auth2(osip_message_t& request, const contact& identity,
                  const osip_www_authenticate_t* challenge) {
    return add_answer(request.authorizations, create_auth(challenge, request, identity)) ? 0 : -1;
}

int add_proxy_auth2(osip_message_t& request, const contact& identity,
                    const osip_proxy_authenticate_t* challenge) {
    return add_answer(request.proxy_authorizations, create_auth(challenge, request, identity)) ? 0 : -1;
}

} // namespace zep
