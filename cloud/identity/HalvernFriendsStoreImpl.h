#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/identity/HalvernFriendsStore.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace social {
class User;
}

namespace util {
class JSON;
}

namespace qcs::friends {

// The store's state and its steps. The friends service's and the social
// manager's callbacks hold it weakly, so a store that goes first drops
// their answers.
class HalvernFriendsStoreImpl : public std::enable_shared_from_this<HalvernFriendsStoreImpl> {
public:
    using Friends = HalvernFriendsStore::Friends;
    using SocialNetworkFriends = HalvernFriendsStore::SocialNetworkFriends;

    static constexpr const char* FILE_PREFIX = "halvern_friends_store_";

    HalvernFriendsStoreImpl(HalvernFriends* friendsService, social::HalvernSocialManager* socialManager,
                            const std::function<void()>& onChanged);
    virtual ~HalvernFriendsStoreImpl();

    // Subscribes, loads the current account's file and refreshes (0).
    void start();

    // Network 0: every configured network.
    void refresh(SocialNetwork network);
    void updateSocialNetworkFriends(SocialNetwork network);
    // What the file holds replaces nothing but what it names; an unreadable
    // file leaves the lists as they were, and never throws.
    void load();
    // Writes both lists; false (and an error in the log) when the file could
    // not be written. A file that cannot be read is replaced.
    bool save();
    util::JSON toJson() const;
    void fromJson(const util::JSON& document);
    // FILE_PREFIX and the public account id of the account profile in hex
    // (or, for an id longer than MAX_PLAIN_ID bytes, "sha1-" and its SHA-1),
    // so that no text of the server's names a path.
    std::string getFileName() const;
    void clearSocialNetworkFriends(SocialNetwork network);
    void addSocialNetworkFriend(SocialNetwork network, const social::User& user);
    const HalvernSocialNetworkProfile* findSocialNetworkFriend(SocialNetwork network, const std::string& uid) const;
    void completeFriendProfiles();

    static constexpr size_t MAX_PLAIN_ID = 64;
    static std::string fileNameFor(const std::string& publicAccountId);
    // The cache text read into the two lists (adding to what they hold).
    // Throws util::JSON's exceptions for text that is not JSON.
    static void readCache(const std::string& text, Friends& friends, SocialNetworkFriends& socialNetworkFriends);
    // {"friends": the users in account id order, "socialNetworkFriends": the
    // profiles by network, then uid}, each in its record form.
    static util::JSON cacheDocument(const Friends& friends, const SocialNetworkFriends& socialNetworkFriends);
    // The same from a parsed document; never throws.
    static void readDocument(const util::JSON& document, Friends& friends,
                             SocialNetworkFriends& socialNetworkFriends);

    const Friends& getFriends() const { return friends; }
    const SocialNetworkFriends& getSocialNetworkFriends() const { return socialNetworkFriends; }

private:
    // After a change of account the lists become the new account's file;
    // true when they did.
    bool followAccount();

    Friends friends;
    SocialNetworkFriends socialNetworkFriends;
    HalvernFriends* friendsService;
    social::HalvernSocialManager* socialManager;
    std::function<void()> onChanged;
    std::vector<lang::Ptr<lang::event::Link>> links;
    int32_t pendingRequests = 0;
    // The file the lists belong to.
    std::string loadedFileName;
};

}  // namespace qcs::friends
