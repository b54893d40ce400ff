#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "cloud/social/BaseSocialService.h"
#include "testing/EventPump.h"

namespace social_test {

// Starts the request, waits for its one completion (pumping the deferred
// call queue) and gives the response; a second completion fails the test.
inline social::SocialServiceResponse runRequest(social::BaseSocialService& service,
                                                std::shared_ptr<const social::SocialServiceRequest> request) {
    std::optional<social::SocialServiceResponse> answer;
    int calls = 0;
    service.startRequest(request, [&](const social::SocialServiceResponse& r) {
        ++calls;
        answer = r;
    });
    EXPECT_TRUE(testing_support::pumpUntil([&] { return answer.has_value(); }));
    testing_support::pumpFrames(2);
    EXPECT_EQ(calls, 1);
    return answer.value_or(social::SocialServiceResponse());
}

}  // namespace social_test
