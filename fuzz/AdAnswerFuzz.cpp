// Answers of the ads service: the first byte picks the reader, the rest is
// its input.
//   0: an "ad" answer, flattened into the ad description;
//   1: a tracking answer, read for its voucher;
//   2: a game list (also as the registry cache of the install tracker).
// Nothing may crash or throw past the readers' own errors; every value of a
// description that was no JSON string reads back as JSON of its kind (a
// number beyond a double's range as null).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/ads/AdAnswers.h"
#include "cloud/ads/InstallTracker.h"
#include "cloud/core/CloudServiceException.h"
#include "engine/util/JSON.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void adAnswer(const std::string& body) {
    qcs::ads::Description description;
    try {
        description = qcs::ads::readAdDescription(body);
    } catch (const qcs::CloudServiceException& e) {
        check(e.getErrorCode() == -4);
        return;
    }
    util::JSON answer;
    answer.parse(body);
    check(answer.isObject());
    for (const auto& [key, value] : description) {
        const util::JSON& member = answer.get(key);
        if (member.isString()) {
            check(value == member.getString());
        } else {
            // Inside an array: the parser takes no bare scalar as a document.
            util::JSON again;
            again.parse("[" + value + "]");
            check(again.getArray().size() == 1);
            // The writer gives null for a number beyond a double's range.
            const bool infinite = member.isNumber() && !std::isfinite(member.getDouble());
            check(again[0].getType() == (infinite ? util::JSON::Null : member.getType()));
        }
    }
}

void gameList(const std::string& body) {
    util::JSON list;
    try {
        list.parse(body);
        const std::string text = qcs::ads::InstallTracker::installedIn(list);
        // No program scheme is configured here: nothing counts as installed.
        check(text.empty());
        if (list.hasNumber("ts") && list.hasNumber("ttl"))
            (void)qcs::ads::InstallTracker::staleAt(list.getInt64("ts"), list.getInt("ttl"));
    } catch (const util::JSON::JSONException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: adAnswer(rest); break;
        case 1: (void)qcs::ads::readTrackingVoucher(rest); break;
        default: gameList(rest); break;
    }
    return 0;
}
