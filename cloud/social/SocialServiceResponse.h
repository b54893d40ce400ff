#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "cloud/social/SocialAppRequestResult.h"
#include "cloud/social/SocialError.h"
#include "cloud/social/SocialGetFriendsResult.h"
#include "cloud/social/SocialSharingResult.h"
#include "cloud/social/SocialUserProfile.h"

namespace social {

// The result object of a response: none, or the one its request kind gives
// (a profile, a sharing result, a friends page, an app-request result).
using SocialResult = std::variant<std::monostate, SocialUserProfile, SocialSharingResult, SocialGetFriendsResult,
                                  SocialAppRequestResult>;

// One service's answer to one request. `error` is set exactly when the
// request failed.
struct SocialServiceResponse {
    std::string serviceName;
    SocialResult result;
    std::optional<SocialError> error;
    int32_t socialNetworkReturnCode = 0;
    std::optional<std::string> socialNetworkMessage;

    SocialServiceResponse() = default;
    explicit SocialServiceResponse(std::string serviceName) : serviceName(std::move(serviceName)) {}
};

// Called exactly once per request; an empty one means nobody waits.
using SocialResponseHandler = std::function<void(const SocialServiceResponse& response)>;

// Answers a request that failed before it started: a response of the
// service's name with only the error (nothing when nobody waits).
inline void completeWithError(const SocialResponseHandler& completion, const std::string& serviceName,
                              SocialError error) {
    if (!completion) return;
    SocialServiceResponse response(serviceName);
    response.error = std::move(error);
    completion(response);
}

}  // namespace social
