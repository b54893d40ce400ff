/*
 * Sends requests under an identity's token and handles refusal in one place. get and post differ
 * only in the sender they pass to call, which authorizes, sends, repeats after a fresh login if
 * allowed, and turns a final failure into an exception.
 */
#include "cloud/core/AuthenticatedHttpClient.h"

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Identity.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"

namespace qcs {

AuthenticatedHttpClient::AuthenticatedHttpClient() : m_client(HttpClient::instance()) {}

Request AuthenticatedHttpClient::authorize(Identity* identity, const Request& request, int level) {
    // The address stays out of the message: it may carry user data or a query.
    if (!mayCarryCredentials(request.getUrl()))
        throw CloudServiceException(
            "Refusing to send an access token: the server address is neither https nor a loopback host");
    // Works on a copy, so call can authorize the same plain request twice without the old token's
    // header staying in it.
    Request authorized(request);
    authorized.addHeader("X-Access-Token: " + identity->getAccessToken(level));
    authorized.addHeader("Quilm-Sgs: " + identity->getSegments());
    return authorized;
}

template <class Send>
net::HttpResponse AuthenticatedHttpClient::call(Identity* identity, const HalvernRequest& request, int level,
                                                Send send) {
    const Request plain = request.toRequest(identity);
    net::HttpResponse response = send(authorize(identity, plain, level));
    // By address without its query: one service that refuses every token
    // must not cost a login at each of its calls.
    const std::string address = plain.getUrl().substr(0, plain.getUrl().find('?'));
    if (response.status == 401 && identity->mayLoginAgainFor(address)) {
        // The old token is cleared before the login, and authorize runs again to pick up the new
        // one; resending the first request would repeat the refused token.
        identity->clearAccessToken();
        identity->login();
        response = send(authorize(identity, plain, level));
        // Records whether even the fresh token was refused, under the same address that was asked
        // about above.
        identity->noteRepeatAnswer(address, response.status == 401);
    }
    if (response.status < 200 || response.status > 299)
        throw CloudServiceException(response.body, response.status);
    return response;
}

net::HttpResponse AuthenticatedHttpClient::get(Identity* identity, const HalvernRequest& request, int level) {
    return call(identity, request, level, [this](const Request& r) { return m_client->get(r); });
}

net::HttpResponse AuthenticatedHttpClient::post(Identity* identity, const HalvernRequest& request, int level,
                                                int put) {
    return call(identity, request, level, [this, put](const Request& r) { return m_client->post(r, put); });
}

}  // namespace qcs
