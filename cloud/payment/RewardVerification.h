#pragma once

#include <string>

#include "cloud/payment/Payment.h"

namespace qcs {
class Identity;
}

namespace qcs::payment {

// Whether the account may have a reward rule's reward now: "reward" "1.0"
// "verify", a GET with the parameter id=RULE; the server answers
// {"result", "id", "nextAvailable"}.
class RewardVerification {
public:
    struct Result {
        Payment::ErrorStatus status = Payment::REWARD_ERROR;
        std::string id;          // the rewarded product; empty when not named
        int nextAvailable = -1;  // seconds until it may be had again; -1 when not named
        std::string message;     // of a failure
    };

    // The blocking request (a worker's body). Never throws:
    //   "OK", or "LIMIT_EXCEEDED" with a "nextAvailable" of 0 or more  SUCCESS
    //   "RULE_NOT_FOUND"                          REWARD_RULE_NOT_FOUND
    //   "LIMIT_EXCEEDED" without a usable next time  REWARD_RATE_LIMIT_EXCEEDED
    //   any other result                          ERROR_UNEXPECTED
    //   a failed request, no JSON, no "result"    REWARD_ERROR with the failure's text
    // Refusals carry "Can't verify reward Id".
    static Result verify(Identity* identity, const std::string& ruleId);

    // The same reading of an answer body; throws qcs::CloudServiceException
    // "Can't parse JSON response from server" without a string "result",
    // util::JSON::JSONException for a body that is no JSON.
    static Result parse(const std::string& body);
};

}  // namespace qcs::payment
