#pragma once

#include "zep/sip_stack/owners.h"

// Answers to digest challenges. Add the body first: the qop "auth-int" covers it.

namespace zep {

struct alias;
struct call;
struct contact;

// The URI that an answer is computed for: the account's server, or the user and host of the request's To.
enum digest_uri { DIGEST_URI_OF_SERVER, DIGEST_URI_OF_TO };

// Null for no challenge.
authorization_ptr create_auth(const osip_www_authenticate_t* challenge, const osip_message_t& request,
                              const alias& account, digest_uri uri, const contact& identity);

// These add an Authorization or Proxy-Authorization and keep a copy for later requests. With a call the
// answer is for the To and the call keeps it; without, it is for the server and the identity does. 0 or -1.
int add_www_auth(osip_message_t& request, const alias& account, call* cl, contact& identity,
                 const osip_www_authenticate_t* challenge);
int add_proxy_auth(osip_message_t& request, const alias& account, call* cl, contact& identity,
                   const osip_proxy_authenticate_t* challenge);

// The same without keeping a copy.
int add_www_auth2(osip_message_t& request, const alias& account, digest_uri uri, const contact& identity,
                  const osip_www_authenticate_t* challenge);
int add_proxy_auth2(osip_message_t& request, const alias& account, digest_uri uri, const contact& identity,
                    const osip_proxy_authenticate_t* challenge);

} // namespace zep
