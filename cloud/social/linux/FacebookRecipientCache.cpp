/*
 * Fetches a player's frictionless recipients and replaces the cached list when a usable answer
 * arrives. The request holds the cache weakly, so a pending load does not keep it alive, and the
 * caller's handler runs either way.
 */
#include "cloud/social/linux/FacebookRecipientCache.h"

#include "cloud/social/linux/FacebookSession.h"

namespace social {

FacebookRecipientCache::FacebookRecipientCache(std::shared_ptr<const FacebookGraphClient> graph)
    : m_graph(std::move(graph)) {}

void FacebookRecipientCache::prefetchAndCacheForSession(const FacebookSession& session, std::function<void()> handler) {
    // This needs a shared_ptr owner: without one the weak pointer is empty and the answer is never
    // stored.
    std::weak_ptr<FacebookRecipientCache> weak = weak_from_this();
    m_graph->request("me/frictionless_recipients", {}, "GET", session.accessToken(),
                     [weak, handler = std::move(handler)](const std::optional<util::JSON>& result,
                                                          const std::optional<SocialError>& error) {
                         std::shared_ptr<FacebookRecipientCache> self = weak.lock();
                         // An answer without a "data" array keeps the old list, while an empty
                         // array empties it. Entries that are no strings are skipped: ["1", 2,
                         // "3"] leaves "1" and "3".
                         if (self && !error && result && result->hasArray("data")) {
                             self->m_recipientIDs.clear();
                             for (const util::JSON& id : (*result)["data"].getArray())
                                 if (id.isString()) self->m_recipientIDs.push_back(id.getString());
                         }
                         if (handler) handler();
                     });
}

}  // namespace social
