/*
 * Searches other players' profiles with one blocking request, and lets callbacks that want the
 * same avatar share one download. requestAvatar queues the callback under its URL and has the
 * cache load it; the cache's LOADED event then leads to Avatars::downloaded, which takes the whole
 * queue for that URL and posts its answer. No lock guards the queue, so the avatar calls have to
 * stay on one thread.
 */
#include "cloud/identity/UserProfileRequest.h"

#include <utility>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/ContentCache.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/IdentityRequest.h"
#include "cloud/identity/UserProfileReader.h"
#include "engine/lang/event/Events.h"

namespace qcs {

struct UserProfileRequest::Avatars {
    lang::Ptr<ContentCache> cache{new ContentCache(AVATAR_FOLDER, AVATAR_CACHE_BYTES)};
    std::map<std::string, std::vector<getAvatarRequestCallbacks>> pendingAvatarRequests;

    void downloaded(const std::string& url, bool ok) {
        std::vector<getAvatarRequestCallbacks> waiting;
        // Uses find because operator[] would leave an empty entry behind for a URL nobody waits
        // for, and pendingAvatarRequestCount would count it.
        auto it = pendingAvatarRequests.find(url);
        if (it != pendingAvatarRequests.end()) {
            // The entry is gone before any callback runs, so a callback that asks for the same URL
            // again starts a new queue and a new load.
            waiting = std::move(it->second);
            pendingAvatarRequests.erase(it);
        }
        std::function<void()> answer;
        if (waiting.empty()) {
            // Nobody here asked for it.
            answer = [] {};
        } else if (ok) {
            const std::string path = cache->getLocalPath(url);
            // The file stays cached until a trim; this object's interest in
            // it ends here (an empty path already dropped it).
            if (!path.empty()) cache->release(url);
            // Holds its own copies of the callbacks and the path, so it needs nothing from Avatars
            // when it runs. Either callback of a request may be empty.
            answer = [waiting, path] {
                for (const auto& callbacks : waiting)
                    if (callbacks.onSuccess) callbacks.onSuccess(path);
            };
        } else {
            cache->release(url);
            answer = [waiting] {
                for (const auto& callbacks : waiting)
                    if (callbacks.onFailure) callbacks.onFailure(-1, "Could not fetch avatar");
            };
        }
        lang::event::post(lang::event::CALL_FUNCTION, answer);
    }
};

UserProfileRequest::UserProfileRequest(IdentityLevel2* identity)
    : m_identity(identity), m_avatars(std::make_shared<Avatars>()) {}

UserProfileRequest::~UserProfileRequest() {
    // The posted call below can keep Avatars alive for a while, so the listener's weak pointer may
    // still lock; with the queue emptied, a late download finds no one to answer.
    m_avatars->pendingAvatarRequests.clear();
    // Without a listener no avatar was ever requested here, so there is no subscription to hand
    // over.
    if (!m_listener) return;
    // Released on the main thread, with the cache (whose destructor waits
    // for its downloads) after it.
    lang::event::post(lang::event::CALL_FUNCTION, [link = m_listener, avatars = m_avatars] {});
}

std::vector<HalvernUser> UserProfileRequest::searchUserProfiles(const std::vector<std::string>& publicAccountIds) {
    if (!m_identity) throw CloudServiceException("No identity for the profile search", -1);
    ParameterList pairs;
    for (const std::string& id : publicAccountIds) pairs.emplace_back("publicAccountId", id);
    IdentityRequest request("profile/search");
    request.setBody(FormDataBody(pairs));
    const net::HttpResponse response = AuthenticatedHttpClient().post(m_identity, request, IDENTITY_LEVEL_OWN, 0);
    if (response.status != 200) throw CloudServiceException(response.body, response.status);
    return readSearchedUsers(response.body);
}

void UserProfileRequest::requestAvatar(const std::string& url, const getAvatarRequestCallbacks& callbacks) {
    if (!m_listener) {
        // A strong pointer in the listener would keep Avatars, and its cache, alive for as long as
        // the subscription lasts.
        std::weak_ptr<Avatars> avatars = m_avatars;
        m_listener = lang::event::listen(m_avatars->cache->LOADED, [avatars](const std::string& loaded, bool ok) {
            if (std::shared_ptr<Avatars> alive = avatars.lock()) alive->downloaded(loaded, ok);
        });
    }
    std::vector<getAvatarRequestCallbacks>& waiting = m_avatars->pendingAvatarRequests[url];
    waiting.push_back(callbacks);
    // Only the first waiter starts a load: three requests for one URL before its answer make one
    // load and three callbacks. Subscription and queueing come first, so the event cannot arrive
    // unheard.
    if (waiting.size() == 1) m_avatars->cache->load(url, "");
}

void UserProfileRequest::onAvatarDownloaded(const std::string& url, bool ok) {
    m_avatars->downloaded(url, ok);
}

size_t UserProfileRequest::pendingAvatarRequestCount() const {
    return m_avatars->pendingAvatarRequests.size();
}

}  // namespace qcs
