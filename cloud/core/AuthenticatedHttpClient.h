#pragma once

#include "engine/net/HttpResponse.h"

namespace qcs {

class HalvernRequest;
class HttpClient;
class Identity;
class Request;

// A cloud call made for an identity: the request goes to the identity's
// server with its access token and segments as header lines; an answer 401
// makes the identity log in again and the call is repeated once (unless
// that address keeps refusing fresh tokens: Identity::mayLoginAgainFor); a final
// status outside 200 to 299 throws qcs::CloudServiceException with the
// answer's body as message and the status as code.
//
// Tokens travel only over https or plain http to a loopback host; any other
// address is refused (code -1) before the token is fetched or anything sent.
class AuthenticatedHttpClient {
public:
    // Binds to HttpClient::instance().
    AuthenticatedHttpClient();
    explicit AuthenticatedHttpClient(HttpClient* client) : m_client(client) {}

    net::HttpResponse get(Identity* identity, const HalvernRequest& request, int level);
    // PUT when put is 1 (it goes out as a POST), otherwise POST.
    net::HttpResponse post(Identity* identity, const HalvernRequest& request, int level, int put);

    // A copy of request with "X-Access-Token: " + the access token of level
    // and "Quilm-Sgs: " + the segments added (also when they are empty).
    Request authorize(Identity* identity, const Request& request, int level);

private:
    template <class Send>
    net::HttpResponse call(Identity* identity, const HalvernRequest& request, int level, Send send);

    HttpClient* m_client;
};

}  // namespace qcs
