/*
 * Runs the device login as one blocking exchange: address check, form POST, status check, then
 * reading the body into tokens. A failing step throws, so the caller gets tokens only from a 200
 * answer that could be read.
 */
#include "cloud/identity/LoginLevel1.h"

#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/identity/AccessResponse.h"

namespace qcs {

Tokens loginLevel1(const DeviceLoginParameters& parameters) {
    Request request(parameters.serverAddress + "/identity/2.0/access");
    // The address stays out of the message: it is configuration, not news.
    if (!mayCarryCredentials(request.getUrl()))
        throw CloudServiceException(
            "Refusing to log in: the server address is neither https nor a loopback host");
    request.setBody(FormDataBody(buildDeviceLoginFields(parameters)));
    const net::HttpResponse response = HttpClient::instance()->post(request);
    // Other success statuses fail too: a 204 throws "Login level 1 failure: 204" and carries 204
    // as its code.
    if (response.status != 200)
        throw CloudServiceException("Login level 1 failure: " + std::to_string(response.status), response.status);
    return parseAccessResponse(response.body);
}

}  // namespace qcs
