#pragma once

#include <memory>

#include "cloud/social/SocialServiceRequest.h"
#include "cloud/social/SocialServiceResponse.h"

namespace social {

// A request that waits for a network answer, with its completion, for
// services that keep one per request.
struct RequestMetaData {
    std::shared_ptr<const SocialServiceRequest> request;
    SocialResponseHandler completionHandler;
};

}  // namespace social
