#pragma once

#include "zep/sip_stack/owners.h"

// Answers to digest challenges. Add the body first: the qop "auth-int" covers it.

namespace zep {

struct call;
struct contact;

// The answer covers the request's method and Request-URI (RFC 2617, 3.2.2), so the request must be complete
// but for its credentials. Null for no challenge.
authorization_ptr create_auth(const osip_www_authenticate_t* challenge, const osip_message_t& request,
                              const contact& identity);

// These add an Authorization or Proxy-Authorization and keep a copy for later requests: the call keeps it
// when there is one, else the identity. 0 or -1.
int add_www_auth(osip_message_t& request, call* cl, contact& identity,
                 const osip_www_authenticate_t* challenge);
int add_proxy_auth(osip_message_t& request, call* cl, contact& identity,
                   const osip_proxy_authenticate_t* challenge);

// The same without keeping a copy.
int add_www_auth2(osip_message_t& request, const contact& identity, const osip_www_authenticate_t* challenge);
int add_proxy_auth2(osip_message_t& request, const contact& identity,
                    const osip_proxy_authenticate_t* challenge);

} // namespace zep
