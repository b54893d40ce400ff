/*
 * Converts between the ads service's JSON and plain strings. A bad ad answer throws, whereas a
 * tracking answer without a usable voucher just yields an empty string.
 */
#include "cloud/ads/AdAnswers.h"

#include "cloud/core/CloudServiceException.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

Description readAdDescription(const std::string& body) {
    util::JSON answer;
    try {
        answer.parse(body);
    } catch (const util::JSON::JSONException& e) {
        // Rethrown under the same type and code as a body that is no object, so a caller handles
        // one kind of error.
        throw CloudServiceException(std::string("The ad answer is no JSON: ") + e.what(), -4);
    }
    if (!answer.isObject()) throw CloudServiceException("The ad answer is no JSON object", -4);
    Description description;
    // Strings go in without quotes, so {"a":true,"b":"x"} gives the texts true and x.
    for (const auto& [key, value] : answer.getObject())
        description[key] = value.isString() ? value.getString() : value.toString();
    return description;
}

std::string readTrackingVoucher(const std::string& body) {
    // This plain answer is not JSON, so it is dealt with before parsing.
    if (body == "OK") return "";
    try {
        util::JSON answer;
        answer.parse(body);
        if (!answer.isObject() || !answer.hasObject("voucher")) return "";
        const util::JSON& voucher = answer.get("voucher");
        return voucher.hasString("id") ? voucher.getString("id") : "";
    } catch (const util::JSON::JSONException&) {
        return "";
    }
}

std::string compactJson(const std::map<std::string, std::string>& values) {
    // The JSON type makes an empty map null; an object it is here.
    return values.empty() ? "{}" : util::JSON(values).toString();
}

}  // namespace qcs::ads
