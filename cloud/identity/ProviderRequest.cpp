/*
 * Carries the form requests to the identity service: postIdentityForm sends one, and postForTokens
 * also reads the answer into tokens the caller owns. Neither catches anything, so failures reach
 * the caller as exceptions.
 */
#include "cloud/identity/ProviderRequest.h"

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/identity/AccessResponse.h"
#include "cloud/identity/IdentityRequest.h"

namespace qcs {

net::HttpResponse postIdentityForm(Identity* identity, const std::string& path, const ParameterList& form) {
    // Tested before the request is built; the code -1 cannot be mistaken for an HTTP status.
    if (!identity) throw CloudServiceException("No identity for the identity service request", -1);
    IdentityRequest request(path);
    request.setBody(FormDataBody(form));
    return AuthenticatedHttpClient().post(identity, request, 0, 0);
}

std::unique_ptr<Tokens> postForTokens(Identity* identity, const std::string& path, const ParameterList& form) {
    const net::HttpResponse answer = postIdentityForm(identity, path, form);
    return std::make_unique<Tokens>(parseAccessResponse(answer.body));
}

}  // namespace qcs
