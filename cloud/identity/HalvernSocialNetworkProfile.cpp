/*
 * Converts one social network profile to a JSON object and back. Both directions rely on the same
 * four key names: a key changed on one side only would make that field read back as its default,
 * without an error.
 */
#include "cloud/identity/HalvernSocialNetworkProfile.h"

#include "cloud/core/JsonNumbers.h"
#include "engine/util/JSON.h"

namespace qcs {

util::JSON HalvernSocialNetworkProfile::toJson(const HalvernSocialNetworkProfile& profile) {
    util::JSON json;
    // The enum is stored as its number, so renumbering SocialNetwork would change the meaning of
    // records already written.
    json["socialNetwork"] = static_cast<int32_t>(profile.network);
    json["uid"] = profile.uid;
    json["avatarUrl"] = profile.avatarUrl;
    json["name"] = profile.name;
    return json;
}

HalvernSocialNetworkProfile HalvernSocialNetworkProfile::fromJson(const util::JSON& json) {
    HalvernSocialNetworkProfile profile;
    if (json.hasNumber("socialNetwork"))
        profile.network = static_cast<SocialNetwork>(clampedInt32(json.get("socialNetwork")));
    if (json.hasString("uid")) profile.uid = json.getString("uid");
    if (json.hasString("avatarUrl")) profile.avatarUrl = json.getString("avatarUrl");
    if (json.hasString("name")) profile.name = json.getString("name");
    return profile;
}

}  // namespace qcs
