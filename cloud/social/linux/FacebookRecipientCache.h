#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/social/linux/FacebookGraphClient.h"

namespace social {

class FacebookSession;

// The players a request reaches without a confirmation step (frictionless
// requests), as the Graph's "me/frictionless_recipients" lists them for the
// session's player. Main thread only; hold it in a shared_ptr.
class FacebookRecipientCache : public std::enable_shared_from_this<FacebookRecipientCache> {
public:
    explicit FacebookRecipientCache(std::shared_ptr<const FacebookGraphClient> graph);

    // Loads the list, then calls the handler on the main thread, also when
    // loading failed (the list then stays as it was).
    void prefetchAndCacheForSession(const FacebookSession& session, std::function<void()> handler);
    const std::vector<std::string>& recipientIDs() const { return m_recipientIDs; }

private:
    std::shared_ptr<const FacebookGraphClient> m_graph;
    std::vector<std::string> m_recipientIDs;
};

}  // namespace social
