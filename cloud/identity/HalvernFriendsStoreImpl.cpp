/*
 * Keeps one account's friends and the profiles of its social network friends in memory, backed by
 * a local file whose name derives from the account id. The cached lists are loaded first, then the
 * friends service is asked for a fresh list. Its answer replaces the friends, is saved, and starts
 * one request per social network. Successful network answers add profiles, fill blanks in the
 * friends' own profiles and save again. The change callback runs when the count of outstanding
 * network requests reaches zero. Both lists belong to the file last loaded, so a change of account
 * has to reload them before new data is stored.
 */
#include "cloud/identity/HalvernFriendsStoreImpl.h"

#include <exception>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/LocalStorage.h"
#include "cloud/core/Sha1.h"
#include "cloud/identity/HalvernFriends.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/social/GetFriendsRequest.h"
#include "cloud/social/GetFriendsResponse.h"
#include "cloud/social/HalvernSocialManager.h"
#include "engine/util/BaseN.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/util/JSON.h"

namespace qcs::friends {

namespace {


// The function and line are passed in because __func__ and __LINE__ used here would name this
// helper instead of the place that failed.
void logError(const char* function, int line, const std::string& fileName, const char* what) {
    // The file name holds no more than the hex of an id; the content is never logged.
    lang::log::write("HalvernFriendsStore", __FILE__, function, line, lang::log::LEVEL_ERROR, "%s: %s",
                     fileName.c_str(), what);
}

}  // namespace

HalvernFriendsStoreImpl::HalvernFriendsStoreImpl(HalvernFriends* service, social::HalvernSocialManager* manager,
                                                 const std::function<void()>& changed)
    : friendsService(service), socialManager(manager), onChanged(changed) {
    // Later methods use both pointers without a null check, relying on these two throws. The store
    // does not own them, so both objects must outlive its use of them.
    if (!service) throw CloudServiceException("HalvernFriendsStore: Invalid 'friends' argument.", -1);
    if (!manager) throw CloudServiceException("HalvernFriendsStore: Invalid 'socialManager' argument.", -1);
}

HalvernFriendsStoreImpl::~HalvernFriendsStoreImpl() = default;

// Kept apart from the constructor because refresh() takes weak_from_this(), which is empty until a
// shared_ptr owns the object; every answer would then be dropped.
void HalvernFriendsStoreImpl::start() {
    // Released by the destructor, on the main thread: the listeners never
    // outlive this object.
    links.push_back(lang::event::listen(SOCIAL_NETWORK_CONNECTED, [this](SocialNetwork network) { refresh(network); }));
    // A login that leaves the same account in place gives the same file name, so it triggers no
    // new request.
    links.push_back(lang::event::listen(HalvernIdentity::LOGGED_IN, [this] {
        if (followAccount()) refresh(SOCIAL_NETWORK_NONE);
    }));
    load();
    refresh(SOCIAL_NETWORK_NONE);
}

// An id of 64 bytes is still written out in hex, one of 65 is hashed; "ab" gives the prefix
// followed by 6162. The "sha1-" part holds characters that are not hex digits, so a hashed name
// can't equal a plain one.
std::string HalvernFriendsStoreImpl::fileNameFor(const std::string& publicAccountId) {
    if (publicAccountId.size() <= MAX_PLAIN_ID) return FILE_PREFIX + util::lowerHex(publicAccountId);
    return std::string(FILE_PREFIX) + "sha1-" + util::lowerHex(Sha1::digest(publicAccountId));
}

// Without an identity, or with an empty public id, the name is the bare prefix, so that state has
// a cache file of its own.
std::string HalvernFriendsStoreImpl::getFileName() const {
    IdentityLevel2* identity = friendsService->getIdentity();
    return fileNameFor(identity ? identity->getUserProfile().getPublicAccountId() : std::string());
}

// Compares file names, not ids, against the name load() recorded. The lists are emptied first
// because load() only adds, and the previous account's friends would otherwise stay mixed in.
bool HalvernFriendsStoreImpl::followAccount() {
    if (getFileName() == loadedFileName) return false;
    friends.clear();
    socialNetworkFriends.clear();
    load();
    return true;
}

void HalvernFriendsStoreImpl::readCache(const std::string& text, Friends& friends,
                                        SocialNetworkFriends& socialNetworkFriends) {
    util::JSON document;
    document.parse(text);
    // Read as a write would store it (bytes that are not UTF-8 become
    // U+FFFD), so that what was read writes and reads back as itself.
    document.parse(document.toString(0));
    // Whole or not at all: nothing is added before the text has read.
    Friends readFriends;
    SocialNetworkFriends readSocial;
    readDocument(document, readFriends, readSocial);
    // Merges by key: with a and b in the list and b and c in the text, a stays, b is replaced and
    // c is added.
    for (auto& [id, user] : readFriends) friends[id] = std::move(user);
    for (auto& [network, byUid] : readSocial)
        for (auto& [uid, profile] : byUid) socialNetworkFriends[network][uid] = std::move(profile);
}

// A document that is not an object, or lacks one of the arrays, leaves the matching list
// untouched. When a key occurs twice, the later element wins.
void HalvernFriendsStoreImpl::readDocument(const util::JSON& document, Friends& friends,
                                           SocialNetworkFriends& socialNetworkFriends) {
    if (!document.isObject()) return;
    if (document.hasArray("friends"))
        for (const util::JSON& element : document.getArray("friends")) {
            HalvernUser user = HalvernUser::fromJson(element);
            const std::string id = user.accountId;
            friends[id] = std::move(user);
        }
    if (document.hasArray("socialNetworkFriends"))
        for (const util::JSON& element : document.getArray("socialNetworkFriends")) {
            HalvernSocialNetworkProfile profile = HalvernSocialNetworkProfile::fromJson(element);
            socialNetworkFriends[profile.network][profile.uid] = profile;
        }
}

void HalvernFriendsStoreImpl::fromJson(const util::JSON& document) {
    readDocument(document, friends, socialNetworkFriends);
}

void HalvernFriendsStoreImpl::load() {
    const std::string fileName = getFileName();
    // Recorded before the read, so an empty or unreadable file also counts as loaded; otherwise
    // each followAccount() would clear the lists and try again.
    loadedFileName = fileName;
    try {
        LocalStorage storage(fileName);
        const std::string text = storage.getContent();
        // Empty text is not JSON, so it leaves here instead of being logged as a parse error.
        if (text.empty()) return;
        readCache(text, friends, socialNetworkFriends);
    } catch (const std::exception& e) {
        // Whatever was read before the error stays; the next save replaces the file.
        logError(__func__, __LINE__, fileName, e.what());
    }
}

util::JSON HalvernFriendsStoreImpl::toJson() const {
    return cacheDocument(friends, socialNetworkFriends);
}

util::JSON HalvernFriendsStoreImpl::cacheDocument(const Friends& friends,
                                                  const SocialNetworkFriends& socialNetworkFriends) {
    util::JSON::ArrayType users;
    for (const auto& [id, user] : friends) users.push_back(HalvernUser::toJson(user));
    util::JSON::ArrayType profiles;
    for (const auto& [network, byUid] : socialNetworkFriends)
        for (const auto& [uid, profile] : byUid) profiles.push_back(HalvernSocialNetworkProfile::toJson(profile));
    util::JSON::ObjectType document;
    document["friends"] = util::JSON(std::move(users));
    document["socialNetworkFriends"] = util::JSON(std::move(profiles));
    return util::JSON(std::move(document));
}

bool HalvernFriendsStoreImpl::save() {
    const std::string fileName = getFileName();
    const std::string text = toJson().toString(0);
    // At most two attempts. After the first failure an existing plain file is removed and the
    // write repeated; if there is no such file, or the removal throws, a retry would meet the same
    // conditions and the loop ends.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            LocalStorage storage(fileName);
            storage.setContent(text);
            storage.commit();
            return true;
        } catch (const std::exception& e) {
            logError(__func__, __LINE__, fileName, e.what());
            if (attempt > 0) break;
            // A file that cannot even be read is of no use: it is replaced.
            try {
                if (io::appDataExists(fileName) && !io::appDataIsDirectory(fileName)) io::appDataRemove(fileName);
                else break;
            } catch (const std::exception& removal) {
                logError(__func__, __LINE__, fileName, removal.what());
                break;
            }
        }
    }
    return false;
}

void HalvernFriendsStoreImpl::refresh(SocialNetwork network) {
    // Done before the initialization check, so the lists match the current account even when no
    // request can be sent.
    followAccount();
    if (!friendsService->isInitialized()) return;
    std::weak_ptr<HalvernFriendsStoreImpl> weak = weak_from_this();
    friendsService->getFriends(
        [weak, network](const std::vector<HalvernUser>& list) {
            auto self = weak.lock();
            if (!self) return;
            // The list is the account's that is logged in now.
            self->followAccount();
            // Cleared, not merged, so that someone no longer in the service's list disappears here
            // too. A failed request never gets this far and leaves the cached friends in place.
            self->friends.clear();
            for (const HalvernUser& user : list) self->friends[user.accountId] = user;
            self->save();
            self->updateSocialNetworkFriends(network);
        },
        [](GetFriendsError) {});
}

void HalvernFriendsStoreImpl::clearSocialNetworkFriends(SocialNetwork network) {
    if (network == SOCIAL_NETWORK_NONE)
        socialNetworkFriends.clear();
    else
        socialNetworkFriends[network].clear();
}

void HalvernFriendsStoreImpl::updateSocialNetworkFriends(SocialNetwork network) {
    clearSocialNetworkFriends(network);
    social::GetFriendsRequest request;
    request.getFriendsType = 1;
    const std::vector<SocialNetwork> networks =
        network == SOCIAL_NETWORK_NONE ? friendsService->getSocialNetworks() : std::vector<SocialNetwork>{network};
    // Set to the full number before the first request, so an answer delivered during the loop
    // can't bring it to zero early. With three networks it runs 3, 2, 1, 0.
    pendingRequests = static_cast<int32_t>(networks.size());
    std::weak_ptr<HalvernFriendsStoreImpl> weak = weak_from_this();
    for (SocialNetwork each : networks) {
        socialManager->getFriends(request, static_cast<social::SocialService>(toSocialService(each)),
                                  [weak](const social::GetFriendsResponse& response) {
                                      auto self = weak.lock();
                                      if (!self) return;
                                      // Counted down before the result is looked at, so a network
                                      // that fails does not hold back onChanged.
                                      --self->pendingRequests;
                                      if (response.result == 1) {
                                          const SocialNetwork from = fromSocialService(response.service);
                                          for (const social::User& user : response.friends)
                                              self->addSocialNetworkFriend(from, user);
                                          // Runs before save(), so the names and avatars filled in
                                          // reach the file as well.
                                          self->completeFriendProfiles();
                                          self->save();
                                      }
                                      if (self->pendingRequests == 0 && self->onChanged) self->onChanged();
                                  });
    }
}

void HalvernFriendsStoreImpl::addSocialNetworkFriend(SocialNetwork network, const social::User& user) {
    HalvernSocialNetworkProfile profile;
    profile.network = network;
    profile.uid = user.userId;
    // The user name stands in for a missing display name, and the avatar falls back in the same
    // way to an address built from the network and user id.
    profile.name = user.name.empty() ? user.userName : user.name;
    profile.avatarUrl =
        user.profileImageURL.empty() ? socialNetworkAvatarUrl(network, user.userId) : user.profileImageURL;
    socialNetworkFriends[network][profile.uid] = profile;
}

// Uses find() so that a lookup adds no empty entry. The pointer refers into the stored list and
// must not be kept across a clear of that network.
const HalvernSocialNetworkProfile* HalvernFriendsStoreImpl::findSocialNetworkFriend(SocialNetwork network,
                                                                                   const std::string& uid) const {
    auto byNetwork = socialNetworkFriends.find(network);
    if (byNetwork == socialNetworkFriends.end()) return nullptr;
    auto found = byNetwork->second.find(uid);
    return found == byNetwork->second.end() ? nullptr : &found->second;
}

// Only blanks are filled: a name the friends service sent stays even if the network reports
// another. Profiles whose network has not answered yet are skipped and get their turn when a later
// answer calls this again.
void HalvernFriendsStoreImpl::completeFriendProfiles() {
    for (auto& [id, user] : friends)
        for (HalvernSocialNetworkProfile& profile : user.socialNetworkProfiles) {
            const HalvernSocialNetworkProfile* found = findSocialNetworkFriend(profile.network, profile.uid);
            if (!found) continue;
            if (profile.name.empty()) profile.name = found->name;
            if (profile.avatarUrl.empty()) profile.avatarUrl = found->avatarUrl;
        }
}

}  // namespace qcs::friends
