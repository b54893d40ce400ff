#include "cloud/loginui/SAgeQueryDelegate.h"

#include <map>

#include "cloud/ads/DeviceQueries.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Log.h"
#include "engine/util/RegistryAccessor.h"

namespace qcs {

SAgeQueryDelegate::SAgeQueryDelegate(Completed onCompleted, Cancelled onCancelled)
    : m_onCompleted(std::move(onCompleted)), m_onCancelled(std::move(onCancelled)) {}

std::string SAgeQueryDelegate::genderText(int32_t gender) {
    return gender == 2 ? "female" : gender == 1 ? "male" : "";
}

void SAgeQueryDelegate::onCompletedWithAge(int32_t age, const std::string& dateOfBirth, int32_t gender) {
    // The caller's callback may let its query go, and this delegate with it.
    std::shared_ptr<SAgeQueryDelegate> keep = weak_from_this().lock();
    const std::string genderName = genderText(gender);
    std::map<std::string, std::string> parameters;
    if (age < 13) {
        // Nothing about a child is kept or reported.
        parameters["dob_gender_birth_date"] = "";
        parameters["dob_gender_gender"] = "";
    } else {
        try {
            util::RegistryAccessor accessor;
            util::JSON& root = accessor.getRoot();
            if (!root.hasKey("id") || root["id"].isNull()) root["id"] = util::JSON::ObjectType();
            util::JSON& id = root["id"];
            // A member "id" of another kind holds what others wrote: it is
            // left as it is (the write is refused below, not forced).
            id.checkType(util::JSON::Object);
            id["dob"] = dateOfBirth;
            id["gender"] = genderName;
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, "writeToRegistry", __LINE__, lang::log::LEVEL_WARNING,
                             "Failed to write to registry: %s", e.what());
        }
        parameters["dob_gender_birth_date"] = dateOfBirth;
        if (!genderName.empty()) parameters["dob_gender_gender"] = genderName;
        // Empty unless the player allows tracking.
        const std::string advertisingId = ads::getAdvertisingIdentifier();
        if (!advertisingId.empty()) {
            parameters["adv_id"] = advertisingId;
            parameters["adv_tracking_allowed"] = ads::isAdvertisingTrackingEnabled() ? "true" : "false";
        }
    }
    lang::analytics::log("dob_gender_result", parameters);
    if (m_onCompleted) {
        Completed callback = m_onCompleted;
        callback(age, dateOfBirth, genderName);
    }
}

void SAgeQueryDelegate::onCancelled() {
    std::shared_ptr<SAgeQueryDelegate> keep = weak_from_this().lock();
    lang::analytics::log("dob_gender_cancel", {});
    if (m_onCancelled) {
        Cancelled callback = m_onCancelled;
        callback();
    }
}

}  // namespace qcs
