/*
 * Ties one Graph client and one session together and offers the Graph calls made on behalf of that
 * session. Each call reads the session's token at the moment it starts and passes it to the shared
 * client, so a token renewed later does not affect a call already under way. While the session is
 * closed the token is empty and the call goes out without an authorization header.
 */
#include "cloud/social/linux/FacebookPackage.h"

#include <utility>

namespace social {

// The static is built once, on the first call, and keeps one reference itself, so the package
// lives on when callers drop theirs.
std::shared_ptr<FacebookPackage> FacebookPackage::shared() {
    static const std::shared_ptr<FacebookPackage> package = std::make_shared<FacebookPackage>(FacebookSettings::load());
    return package;
}

// The session is built from m_graph, so m_graph must stay declared before m_session: members are
// initialized in declaration order.
FacebookPackage::FacebookPackage(FacebookSettings settings)
    : m_graph(std::make_shared<FacebookGraphClient>(std::move(settings))),
      m_session(std::make_shared<FacebookSession>(m_graph)) {}

std::optional<std::string> FacebookPackage::defaultAppID() const {
    if (settings().appId.empty()) return std::nullopt;
    return settings().appId;
}

// Without a version this gives "TesselFacebookPackage.unknown".
std::string FacebookPackage::userAgent() const {
    return "TesselFacebookPackage." + versionString().value_or("unknown");
}

void FacebookPackage::requestForMe(UserHandler handler) const {
    // The callback holds only the handler, not the package, so the answer can still be delivered
    // after the package is gone.
    m_graph->request("me", {}, "GET", m_session->accessToken(),
                     [handler = std::move(handler)](const std::optional<util::JSON>& result,
                                                    const std::optional<SocialError>& error) {
                         if (!handler) return;
                         if (error || !result) {
                             handler(std::nullopt, error);
                             return;
                         }
                         FacebookGraphUser user = FacebookGraphUser::fromJson(*result);
                         // A "me" that names no player is no login to keep.
                         if (!user.id || user.id->empty()) {
                             handler(std::nullopt, SocialError(FacebookGraphClient::ERROR_DOMAIN,
                                                               FacebookGraphClient::ERROR_BAD_ANSWER,
                                                               "The Graph's me answer names no player"));
                             return;
                         }
                         handler(std::move(user), std::nullopt);
                     });
}

void FacebookPackage::requestForGraphPath(const std::string& path, const FacebookGraphClient::Parameters& parameters,
                                          const std::string& method, GraphHandler handler) const {
    m_graph->request(path, parameters, method, m_session->accessToken(), std::move(handler));
}

void FacebookPackage::requestForStatusUpdate(const std::string& message, GraphHandler handler) const {
    m_graph->request("me/feed", {{"message", message}}, "POST", m_session->accessToken(), std::move(handler));
}

void FacebookPackage::presentRequestsDialogModally(const std::string& message, const std::string& title,
                                                   const std::map<std::string, std::string>& parameters,
                                                   FacebookRequestsDialog::Handler handler,
                                                   const std::shared_ptr<FacebookRecipientCache>& friendCache) const {
    FacebookRequestsDialog::presentRequestsDialogModally(*m_graph, *m_session, message, title, parameters,
                                                         std::move(handler), friendCache);
}

// Each call makes a new, empty cache on the shared client; its list fills only after a prefetch.
std::shared_ptr<FacebookRecipientCache> FacebookPackage::makeRecipientCache() const {
    return std::make_shared<FacebookRecipientCache>(m_graph);
}

}  // namespace social
