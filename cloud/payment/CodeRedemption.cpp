/*
 * Sends a promotion code to the cloud and reduces the answer to a status and a voucher id. redeem
 * makes the blocking request and hands the body to the two parsers, each of which parses it afresh
 * and can be used alone. The parsers let JSON errors out; redeem turns them into its default
 * result.
 */
#include "cloud/payment/CodeRedemption.h"

#include <exception>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HalvernRequest.h"
#include "engine/util/JSON.h"

namespace qcs::payment {

using util::JSON;

CodeRedemption::Result CodeRedemption::redeem(Identity* identity, const std::string& code) {
    Result result;
    try {
        HalvernRequest request("codes", "1.0", "redeem");
        request.setBody(FormDataBody({{"code", code}}));
        net::HttpResponse response = AuthenticatedHttpClient().post(identity, request, 0, 0);
        result.status = parseRedeemResult(response.body);
        // The voucher is read only for a redeemed code, so a refusal carries an empty id even if
        // the answer holds a voucher.
        if (result.status == Payment::SUCCESS) result.voucherId = parseRedeemVoucherId(response.body);
    } catch (const std::exception&) {
        // Cloud failures, answers that are no JSON and anything else: the
        // caller learns that the code was not redeemed, nothing more.
        result = Result();
    }
    return result;
}

// The match is exact and case-sensitive: "CODE_EXPIRED" gives REDEEM_CODE_EXPIRED, while "ok" or a
// result of 5 gives REDEEM_ERROR.
Payment::ErrorStatus CodeRedemption::parseRedeemResult(const std::string& body) {
    JSON answer;
    answer.parse(body);
    if (!answer.hasString("result")) return Payment::REDEEM_ERROR;
    static const struct {
        const char* name;
        Payment::ErrorStatus status;
    } results[] = {
        {"OK", Payment::SUCCESS},
        {"CODE_NOT_FOUND", Payment::REDEEM_CODE_NOT_FOUND},
        {"CODE_EXPIRED", Payment::REDEEM_CODE_EXPIRED},
        {"MAX_REDEEMS_EXCEEDED", Payment::REDEEM_MAX_REDEEMS_EXCEEDED},
        {"MAX_ACCOUNTS_EXCEEDED", Payment::REDEEM_MAX_ACCOUNTS_EXCEEDED},
        {"CODE_NOT_YET_VALID", Payment::REDEEM_CODE_NOT_YET_VALID},
        {"RATE_LIMIT_EXCEEDED", Payment::REDEEM_RATE_LIMIT_EXCEEDED},
        {"PRODUCT_NOT_FOUND", Payment::REDEEM_PRODUCT_NOT_FOUND},
    };
    const std::string& name = answer.getString("result");
    for (const auto& r : results)
        if (name == r.name) return r.status;
    return Payment::REDEEM_ERROR;
}

// For {"result": "OK", "voucher": {"id": "v1"}} this gives "v1". The type checks come before the
// reads, so a voucher of another type gives an empty id.
std::string CodeRedemption::parseRedeemVoucherId(const std::string& body) {
    JSON answer;
    answer.parse(body);
    if (!answer.hasObject("voucher")) return std::string();
    const JSON& voucher = answer.get("voucher");
    return voucher.hasString("id") ? voucher.getString("id") : std::string();
}

}  // namespace qcs::payment
