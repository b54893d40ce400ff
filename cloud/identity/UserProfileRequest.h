#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/identity/HalvernUser.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace qcs {

class ContentCache;
class IdentityLevel2;

// Other players' profiles for the account side: searches the identity
// service for the public profiles of a list of accounts, and hands avatar
// images downloaded into a cache of its own ("HalvernUserAvatars", 5 MB) to
// the callbacks waiting for them.
//
// searchUserProfiles may run on several workers at once (it touches only
// the identity, whose token operations lock for themselves). The avatar
// side belongs to the main thread. The object may be made and destroyed on
// a worker: it subscribes to the cache's download event only with the
// first avatar request (main thread), and its destructor hands that
// subscription to the main thread to release, so the event's listener
// registry is only ever touched there. Waiting callbacks are dropped
// unanswered when the object goes.
class UserProfileRequest {
public:
    // The callbacks of one avatar request.
    struct getAvatarRequestCallbacks {
        std::function<void(const std::string& localPath)> onSuccess;
        std::function<void(int code, const std::string& message)> onFailure;  // -1, "Could not fetch avatar"
    };

    static constexpr const char* AVATAR_FOLDER = "HalvernUserAvatars";
    static constexpr uint32_t AVATAR_CACHE_BYTES = 5242880;
    // The application resource shown where a player has no avatar.
    static constexpr const char* DEFAULT_AVATAR = "halverndata/common/avatar/default_avatar.png";
    static constexpr const char* FIRST_NAME = "firstName";
    static constexpr const char* LAST_NAME = "lastName";
    static constexpr const char* BIRTHDAY = "birthday";

    // identity authenticates the searches; null allows avatars only. Not
    // owned; it outlives this object.
    explicit UserProfileRequest(IdentityLevel2* identity);
    virtual ~UserProfileRequest();
    UserProfileRequest(const UserProfileRequest&) = delete;
    UserProfileRequest& operator=(const UserProfileRequest&) = delete;

    // The public profiles of the accounts, as the service knows them, one
    // "publicAccountId" pair per id in the order given. Blocks on the
    // network (a worker). Throws CloudServiceException: the authenticated
    // client's failures, and a status other than 200 with the answer as
    // message.
    std::vector<HalvernUser> searchUserProfiles(const std::vector<std::string>& publicAccountIds);

    // Main thread: waits for the avatar at url; the first request of a URL
    // asks the cache for it. The callbacks run in a later frame, once.
    void requestAvatar(const std::string& url, const getAvatarRequestCallbacks& callbacks);

    // Main thread, the listener of the cache's download event: answers every
    // request waiting for url, in the order they came, with one posted call.
    void onAvatarDownloaded(const std::string& url, bool ok);

    // The number of URLs with waiting requests.
    size_t pendingAvatarRequestCount() const;

private:
    struct Avatars;

    IdentityLevel2* const m_identity;
    lang::Ptr<lang::event::Link> m_listener;
    // Shared with the listener by weak reference, so that a download event
    // dispatched after this object went finds nothing.
    std::shared_ptr<Avatars> m_avatars;
};

}  // namespace qcs
