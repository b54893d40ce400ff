/*
 * Asks the server about one reward rule and folds each outcome into a Result. The blocking request
 * hands its body to parse, which throws on an unreadable answer; verify turns that and a failed
 * request into REWARD_ERROR.
 */
#include "cloud/payment/RewardVerification.h"

#include <cmath>
#include <exception>
#include <limits>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HalvernRequest.h"
#include "engine/util/JSON.h"

namespace qcs::payment {

using util::JSON;

namespace {

// The integer part, held inside the 32-bit range (a server's huge number
// must not wrap round to a small or negative time).
int toInt32(double value) {
    // Truncates toward zero before the range tests: 3.9 gives 3, and 1e12 is held at 2147483647.
    const double whole = std::trunc(value);
    if (whole >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (whole <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

}  // namespace

RewardVerification::Result RewardVerification::verify(Identity* identity, const std::string& ruleId) {
    try {
        HalvernRequest request("reward", "1.0", "verify");
        request.addParameter({"id", ruleId});
        net::HttpResponse response = AuthenticatedHttpClient().get(identity, request, 0);
        return parse(response.body);
    } catch (const std::exception& e) {
        // A fresh Result, so the id stays empty and nextAvailable stays -1 whatever had been read
        // before the exception.
        Result failed;
        failed.status = Payment::REWARD_ERROR;
        failed.message = e.what();
        return failed;
    }
}

RewardVerification::Result RewardVerification::parse(const std::string& body) {
    JSON answer;
    answer.parse(body);
    if (!answer.hasString("result")) throw CloudServiceException("Can't parse JSON response from server");
    Result result;
    const std::string& name = answer.getString("result");
    // The id and the time are read before the verdict is judged, so a refusal carries them too
    // when the server names them.
    if (answer.hasString("id")) result.id = answer.getString("id");
    if (answer.hasNumber("nextAvailable")) result.nextAvailable = toInt32(answer.getDouble("nextAvailable"));
    // The default of -1 makes a missing time fail this test. LIMIT_EXCEEDED with 3600 is a SUCCESS
    // whose nextAvailable is 3600, so callers must look at the time as well as the status.
    if (name == "OK" || (name == "LIMIT_EXCEEDED" && result.nextAvailable >= 0)) {
        result.status = Payment::SUCCESS;
        return result;
    }
    result.message = "Can't verify reward Id";
    if (name == "RULE_NOT_FOUND")
        result.status = Payment::REWARD_RULE_NOT_FOUND;
    else if (name == "LIMIT_EXCEEDED")
        result.status = Payment::REWARD_RATE_LIMIT_EXCEEDED;
    else
        result.status = Payment::ERROR_UNEXPECTED;
    return result;
}

}  // namespace qcs::payment
