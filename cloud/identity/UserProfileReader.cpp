/*
 * Converts the identity service's JSON into UserProfile and HalvernUser values, and a profile back
 * into the JSON for an update. A single profile goes from text through parseUserProfile to
 * readUserProfile, which collects the attribute maps, the social networks and the avatar assets. A
 * search answer is cut into lines, and each line goes through the same social network and avatar
 * readers without building attribute maps. Unreadable text ends the single-profile path with an
 * exception, but costs a search only the line it stands on. No state is kept between calls.
 */
#include "cloud/identity/UserProfileReader.h"

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/JsonNumbers.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

// The member names of the profile object.
constexpr const char* kAccountId = "accountId";
constexpr const char* kPublicAccountId = "publicAccountId";
constexpr const char* kEmail = "email";
constexpr const char* kIsConfirmed = "isConfirmed";
constexpr const char* kPlid = "plid";
constexpr const char* kPersonal = "personal";
constexpr const char* kAvatarId = "avatarId";
constexpr const char* kImageAssets = "imageAssets";
constexpr const char* kPhoneNumber = "phoneNumber";
constexpr const char* kFacebook = "facebook";
constexpr const char* kSocialNetworks = "socialNetworks";
constexpr const char* kNickName = "nickName";
constexpr const char* kExternalNetworks = "externalNetworks";

// A missing member and one of another kind both give "", so callers cannot tell either from a
// string that is really empty.
std::string stringMember(const util::JSON& object, const char* key) {
    return object.hasString(key) ? object.getString(key) : std::string();
}

std::vector<HalvernSocialNetworkProfile> socialNetworksOf(const util::JSON& object) {
    if (!object.hasArray(kSocialNetworks)) return {};
    return readSocialNetworkProfiles(object.getArray(kSocialNetworks));
}

}  // namespace

// Does not clear into first: names already there stay unless this object has them too, which lets
// readUserProfile layer two objects in one map.
void readStringMembers(const util::JSON& object, const std::string& key, std::map<std::string, std::string>& into) {
    if (!object.hasObject(key)) return;
    for (const auto& [name, value] : object.getObject(key)) {
        // The name is kept even when the value has no text form here: {"a": true, "b": 5} adds a =
        // "true" and b = "".
        if (value.isString())
            into[name] = value.getString();
        else if (value.isBool())
            into[name] = value.getBool() ? "true" : "false";
        else
            into[name] = "";
    }
}

std::vector<AvatarAsset> readAvatarAssets(const util::JSON& profile) {
    if (!profile.hasObject(kPersonal)) return {};
    const util::JSON& personal = profile.get(kPersonal);
    if (!personal.hasArray(kImageAssets)) return {};
    std::vector<AvatarAsset> assets;
    // Declared outside the loop on purpose of the carry-over: after {url u1, hash h1, dimension
    // 64, size 900}, an element with only url u2 and hash h2 gives an asset with u2, h2, 64 and
    // 900. The avatarId is set once and so reaches every copy.
    AvatarAsset asset;
    asset.avatarId = stringMember(personal, kAvatarId);
    for (const util::JSON& element : personal.getArray(kImageAssets)) {
        // Taken only as a pair, so an asset never joins the url of one element with the hash of
        // another.
        if (element.hasString("url") && element.hasString("hash")) {
            asset.url = element.getString("url");
            asset.hash = element.getString("hash");
        }
        if (element.hasNumber("dimension")) asset.dimension = clampedInt32(element.get("dimension"));
        if (element.hasNumber("size")) asset.size = clampedInt32(element.get("size"));
        // Stores a copy, so refilling the record leaves earlier assets alone. Every element adds
        // one asset, even if it had no usable field.
        assets.push_back(asset);
    }
    return assets;
}

HalvernSocialNetworkProfile readSocialNetworkEntry(const util::JSON& entry, const std::string& uidKey) {
    HalvernSocialNetworkProfile profile;
    profile.network = socialNetworkFromName(entry.getString("provider"));
    profile.uid = entry.getString(uidKey);
    if (entry.hasObject("socialAttributes")) {
        const util::JSON& attributes = entry.get("socialAttributes");
        profile.avatarUrl = stringMember(attributes, "avatarUrl");
        profile.name = stringMember(attributes, "name");
    }
    // Comes last because it needs the network and uid set above. It covers a missing
    // "socialAttributes" as well as an "avatarUrl" that is absent or empty.
    if (profile.avatarUrl.empty()) profile.avatarUrl = socialNetworkAvatarUrl(profile.network, profile.uid);
    return profile;
}

std::vector<HalvernSocialNetworkProfile> readSocialNetworkProfiles(const std::vector<util::JSON>& elements) {
    std::vector<HalvernSocialNetworkProfile> profiles;
    // The test stands here because readSocialNetworkEntry reads both members unchecked; an unfit
    // element is skipped instead of ending the whole list with an exception.
    for (const util::JSON& element : elements)
        if (element.hasString("provider") && element.hasString("id"))
            profiles.push_back(readSocialNetworkEntry(element, "id"));
    return profiles;
}

UserProfile readUserProfile(const util::JSON& object) {
    UserProfile::Attributes personal, phoneNumber, facebook;
    // The order of these two calls decides who wins: with "plid" {"level": "3"} and "personal"
    // {"level": 4} the result is "", since the later number replaces the text with an empty value.
    // The phone and facebook attributes have maps of their own, so equal names there do not
    // collide.
    readStringMembers(object, kPlid, personal);
    readStringMembers(object, kPersonal, personal);
    readStringMembers(object, kPhoneNumber, phoneNumber);
    readStringMembers(object, kFacebook, facebook);
    const std::vector<HalvernSocialNetworkProfile> socialNetworks = socialNetworksOf(object);

    HalvernSocialNetworkProfile external;
    // The emptiness test protects front(). Without a first element, external keeps its default
    // values.
    if (object.hasArray(kExternalNetworks) && !object.getArray(kExternalNetworks).empty()) {
        const util::JSON& first = object.getArray(kExternalNetworks).front();
        if (first.hasString("provider")) external.network = socialNetworkFromName(first.getString("provider"));
        if (first.hasString("id")) external.uid = first.getString("id");
        // Both network and uid must match, as a uid alone could belong to an account on another
        // network. The first match ends the search; with no match, name and avatarUrl stay as they
        // were constructed.
        for (const HalvernSocialNetworkProfile& listed : socialNetworks) {
            if (listed.network == external.network && listed.uid == external.uid) {
                external.name = listed.name;
                external.avatarUrl = listed.avatarUrl;
                break;
            }
        }
    }
    return UserProfile(stringMember(object, kAccountId), stringMember(object, kPublicAccountId), personal,
                       phoneNumber, facebook, socialNetworks, readAvatarAssets(object), external);
}

UserProfile parseUserProfile(const std::string& text) {
    util::JSON object;
    // Only the parsing is inside the try, so an exception from readUserProfile passes on unchanged
    // and is not reported as a parse error.
    try {
        object.parse(text);
    } catch (const lang::Exception&) {
        throw CloudServiceException("JSON parse error when parsing user profile");
    }
    return readUserProfile(object);
}

util::JSON userProfileToJson(const UserProfile& profile) {
    util::JSON json;
    std::map<std::string, std::string> personal;
    for (const auto& [name, value] : profile.getPersonal())
        if (name != kEmail && name != kIsConfirmed) personal[name] = value;
    // An empty map gives null.
    json[kPersonal] = util::JSON(personal);
    const UserProfile::Attributes& phone = profile.getPhoneNumber();
    // The same name serves twice: here it is the attribute inside the phone map, below it is the
    // member of the output that holds the whole map.
    const auto number = phone.find(kPhoneNumber);
    if (number != phone.end() && !number->second.empty()) json[kPhoneNumber] = util::JSON(phone);
    return json;
}

std::vector<HalvernUser> readSearchedUsers(const std::string& text) {
    std::vector<HalvernUser> users;
    size_t start = 0;
    // With "A\nB\n" (size 4) the lines start at 0, 2 and 4; the last is empty, and start becomes
    // 5, which ends the loop. An empty text gets one pass with an empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Must move on before the parsing: both the continue and the catch below go straight to
        // the next pass, which would otherwise read the same line forever.
        start = end + 1;
        try {
            util::JSON object;
            object.parse(line);
            // An empty line (the one after a last "\n") or another kind of
            // value describes no one.
            if (!object.isObject()) continue;
            HalvernUser user;
            user.accountId = stringMember(object, kPublicAccountId);
            if (object.hasObject(kPersonal)) user.nickName = stringMember(object.get(kPersonal), kNickName);
            user.avatarAssets = readAvatarAssets(object);
            user.socialNetworkProfiles = socialNetworksOf(object);
            // Added only once every field is read, so an exception on the way leaves no
            // half-filled user in the list.
            users.push_back(std::move(user));
        } catch (const lang::Exception&) {
            // A line that cannot be read is left out.
        }
    }
    return users;
}

}  // namespace qcs
