/*
 * Writes a user as a JSON record and reads it back, leaving each linked profile to
 * HalvernSocialNetworkProfile's own conversions. A user with extra or avatar assets set does not
 * compare equal after the round trip.
 */
#include "cloud/identity/HalvernUser.h"

#include "engine/util/JSON.h"

namespace qcs {

util::JSON HalvernUser::toJson(const HalvernUser& user) {
    util::JSON json;
    json["accountId"] = user.accountId;
    json["nickName"] = user.nickName;
    // An empty list writes no key, and reading without the key leaves the vector empty, so both
    // agree.
    if (!user.socialNetworkProfiles.empty()) {
        util::JSON::ArrayType profiles;
        for (const HalvernSocialNetworkProfile& profile : user.socialNetworkProfiles)
            profiles.push_back(HalvernSocialNetworkProfile::toJson(profile));
        json["socialNetworkProfiles"] = std::move(profiles);
    }
    return json;
}

HalvernUser HalvernUser::fromJson(const util::JSON& json) {
    HalvernUser user;
    if (json.hasString("accountId")) user.accountId = json.getString("accountId");
    if (json.hasString("nickName")) user.nickName = json.getString("nickName");
    if (json.hasArray("socialNetworkProfiles"))
        for (const util::JSON& element : json.getArray("socialNetworkProfiles"))
            user.socialNetworkProfiles.push_back(HalvernSocialNetworkProfile::fromJson(element));
    return user;
}

}  // namespace qcs
