#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cloud/social/linux/FacebookGraphClient.h"
#include "cloud/social/linux/FacebookGraphUser.h"
#include "cloud/social/linux/FacebookRecipientCache.h"
#include "cloud/social/linux/FacebookRequestsDialog.h"
#include "cloud/social/linux/FacebookSession.h"
#include "cloud/social/linux/FacebookSettings.h"

namespace social {

// The Facebook client package on Linux, a stand-in written from what the
// Facebook service calls: its settings, the active session, the Graph
// calls, the status update, the request dialog and the frictionless
// recipient cache. Every completion runs on the main thread. Main thread
// only.
class FacebookPackage {
public:
    using GraphHandler = FacebookGraphClient::Handler;
    using UserHandler =
        std::function<void(const std::optional<FacebookGraphUser>& user, const std::optional<SocialError>& error)>;

    // The process's package, from FacebookSettings::load() on first use.
    static std::shared_ptr<FacebookPackage> shared();
    explicit FacebookPackage(FacebookSettings settings);

    const FacebookSettings& settings() const { return m_graph->settings(); }
    // The version text, none when the package offers none.
    const std::optional<std::string>& versionString() const { return settings().version; }
    // The application id, none when the settings give none.
    std::optional<std::string> defaultAppID() const;
    std::string userAgent() const;

    FacebookSession& activeSession() { return *m_session; }
    const FacebookGraphClient& graph() const { return *m_graph; }

    // "me" of the active session's player.
    void requestForMe(UserHandler handler) const;
    void requestForGraphPath(const std::string& path, const FacebookGraphClient::Parameters& parameters,
                             const std::string& method, GraphHandler handler) const;
    // A post of the text to the player's feed.
    void requestForStatusUpdate(const std::string& message, GraphHandler handler) const;
    void presentRequestsDialogModally(const std::string& message, const std::string& title,
                                      const std::map<std::string, std::string>& parameters,
                                      FacebookRequestsDialog::Handler handler,
                                      const std::shared_ptr<FacebookRecipientCache>& friendCache) const;
    std::shared_ptr<FacebookRecipientCache> makeRecipientCache() const;

private:
    std::shared_ptr<const FacebookGraphClient> m_graph;
    std::shared_ptr<FacebookSession> m_session;
};

}  // namespace social
