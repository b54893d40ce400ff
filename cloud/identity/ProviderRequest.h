#pragma once

#include <memory>
#include <string>

#include "cloud/core/Parameters.h"
#include "cloud/identity/Tokens.h"
#include "engine/net/HttpResponse.h"

namespace qcs {

class Identity;

// The one request of the login providers, the registration check and the
// password reset: an identity-service request for path with the pairs as a
// form body, POSTed through the authenticated client with identity's own
// token (level 0). A status outside 200 to 299 (after the client's single
// retry on 401) and every transport failure throw
// qcs::CloudServiceException; so does a null identity (code -1).
net::HttpResponse postIdentityForm(Identity* identity, const std::string& path, const ParameterList& form);
// The same, with the answer read as an access response into new tokens.
std::unique_ptr<Tokens> postForTokens(Identity* identity, const std::string& path, const ParameterList& form);

}  // namespace qcs
