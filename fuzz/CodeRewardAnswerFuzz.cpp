// Any bytes as a code-redemption answer and as a reward-verification answer:
// each reading gives one of its own codes or throws only the kinds its
// request turns into a failed result, never anything else.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/payment/CodeRedemption.h"
#include "cloud/payment/RewardVerification.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

using qcs::payment::Payment;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        const Payment::ErrorStatus status = qcs::payment::CodeRedemption::parseRedeemResult(body);
        check(status == Payment::SUCCESS ||
              (status <= Payment::REDEEM_ERROR && status >= Payment::REDEEM_PRODUCT_NOT_FOUND));
        const std::string voucher = qcs::payment::CodeRedemption::parseRedeemVoucherId(body);
        check(voucher.size() <= body.size());
    } catch (const util::JSON::JSONException&) {
    }
    try {
        const auto r = qcs::payment::RewardVerification::parse(body);
        check(r.status == Payment::SUCCESS || r.status == Payment::REWARD_RULE_NOT_FOUND ||
              r.status == Payment::REWARD_RATE_LIMIT_EXCEEDED || r.status == Payment::ERROR_UNEXPECTED);
        check(r.status == Payment::SUCCESS ? r.message.empty() : r.message == "Can't verify reward Id");
    } catch (const qcs::CloudServiceException& e) {
        check(std::string(e.what()) == "Can't parse JSON response from server");
    } catch (const util::JSON::JSONException&) {
    }
    return 0;
}
