#pragma once

#include <string>

#include "cloud/payment/Payment.h"

namespace qcs {
class Identity;
}

namespace qcs::payment {

// A promotion code redeemed at the cloud: "codes" "1.0" "redeem", a POST
// with the form body code=CODE; the server puts a voucher into the
// account's wallet and answers {"result", "voucher": {"id"}}.
class CodeRedemption {
public:
    struct Result {
        Payment::ErrorStatus status = Payment::REDEEM_ERROR;
        std::string voucherId;
    };

    // The blocking request (a worker's body). Never throws: a failed request
    // or an answer that is no JSON gives REDEEM_ERROR.
    static Result redeem(Identity* identity, const std::string& code);

    // "result" as an ErrorStatus: SUCCESS for "OK", the REDEEM_ codes for
    // the server's refusals, REDEEM_ERROR for any other or no result.
    // Throws util::JSON::JSONException for a body that is no JSON.
    static Payment::ErrorStatus parseRedeemResult(const std::string& body);
    // "voucher"."id", empty when there is none. An id that is no string
    // reads as empty: the code is redeemed at that point, so the success
    // stands. Throws util::JSON::JSONException for a body that is no JSON.
    static std::string parseRedeemVoucherId(const std::string& body);
};

}  // namespace qcs::payment
