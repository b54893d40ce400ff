/*
 * Carries one request, its target names and its handler together from the queue to the completion.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/social/SocialServiceRequest.h"
#include "cloud/social/SocialServiceResponse.h"

namespace social {

// One queued request to several services (SocialServiceManager).
struct SocialServiceRequestMetaData {
    using Handler = std::function<void(const std::vector<SocialServiceResponse>& responses)>;

    std::shared_ptr<const SocialServiceRequest> request;
    // A name listed twice is asked twice and gives two responses.
    std::vector<std::string> services;
    Handler handler;
};

}  // namespace social
