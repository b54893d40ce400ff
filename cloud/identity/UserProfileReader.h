#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/identity/AvatarAsset.h"
#include "cloud/identity/HalvernSocialNetworkProfile.h"
#include "cloud/identity/HalvernUser.h"
#include "cloud/identity/UserProfile.h"

namespace util {
class JSON;
}

namespace qcs {

// Readers of the identity service's profile objects. They test every
// member's presence and kind before reading it and leave out what does not
// fit; numbers are clamped to 32 bits.
//
// The profile object: "accountId", "publicAccountId" (strings); "plid" then
// "personal" (attribute objects, so "personal" wins for a name in both);
// "personal"."avatarId" and "personal"."imageAssets" (the avatar assets);
// "phoneNumber", "facebook" (attribute objects); "socialNetworks" (the
// social network profiles); "externalNetworks" (its first element is the
// external network, completed from the social network list).

// Text that is not JSON throws qcs::CloudServiceException "JSON parse error
// when parsing user profile" (code -1).
UserProfile parseUserProfile(const std::string& text);
UserProfile readUserProfile(const util::JSON& object);
// The update form: {"personal": every personal attribute but "email" and
// "isConfirmed" (null when none is left), "phoneNumber": every phone
// attribute, only when a non-empty "phoneNumber" is among them}.
util::JSON userProfileToJson(const UserProfile& profile);
// The profile-search answer, one profile object per line: one user per line
// that is a JSON object (accountId from "publicAccountId", the nick name,
// the avatar assets and the social networks); a line that is not JSON or not
// an object (an empty one included) is left out.
std::vector<HalvernUser> readSearchedUsers(const std::string& text);

// Adds the members of object[key] when it is an object: a string as it is,
// a Boolean as "true" or "false", any other kind as "".
void readStringMembers(const util::JSON& object, const std::string& key, std::map<std::string, std::string>& into);
// The assets of "personal"."imageAssets": one record is filled for all
// elements in turn ("url" and "hash" when both are strings, "dimension" and
// "size" when numbers), so a field an element lacks keeps the previous
// element's value.
std::vector<AvatarAsset> readAvatarAssets(const util::JSON& profile);
// The elements that have "provider" and "id" as strings, each read by
// readSocialNetworkEntry.
std::vector<HalvernSocialNetworkProfile> readSocialNetworkProfiles(const std::vector<util::JSON>& elements);
// One social entry, which must have "provider" and uidKey as strings (else
// util::JSON's exceptions): the network of the provider name (0 for one
// outside the table), the uid, "socialAttributes"."avatarUrl" and "name"
// when strings; without an avatar address the network's standard picture
// address.
HalvernSocialNetworkProfile readSocialNetworkEntry(const util::JSON& entry, const std::string& uidKey);

}  // namespace qcs
