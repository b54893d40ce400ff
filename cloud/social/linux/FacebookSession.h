#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/social/SocialError.h"
#include "cloud/social/Url.h"
#include "cloud/social/linux/FacebookGraphClient.h"

namespace social {

// The login session of the Facebook client package on Linux. The states
// have an open bit (512) and a closed bit (256). A token kept from an
// earlier login opens the session at once, without asking anyone; a login
// that may show its screen asks the Graph address's "oauth/login" instead
// (the local cloud answers as the browser login would) and moves through
// CREATED_OPENING to OPEN or CLOSED_LOGIN_FAILED. The token and its
// permissions are kept in the settings' token file (encrypted, mode 0600).
// The state handler of the last open is called on every later change, on
// the main thread. Main thread only; hold it in a shared_ptr.
class FacebookSession : public std::enable_shared_from_this<FacebookSession> {
public:
    enum State {
        CREATED = 0,
        CREATED_TOKEN_LOADED = 1,
        CREATED_OPENING = 2,
        OPEN = 512 | 1,
        OPEN_TOKEN_EXTENDED = 512 | 2,
        CLOSED_LOGIN_FAILED = 256 | 1,
        CLOSED = 256 | 2,
    };
    static constexpr int OPEN_BIT = 512;
    static constexpr int CLOSED_BIT = 256;
    // The audience of new publish permissions: the player's friends.
    static constexpr int DEFAULT_AUDIENCE_FRIENDS = 20;

    using StateHandler =
        std::function<void(FacebookSession& session, int state, const std::optional<SocialError>& error)>;
    using ErrorHandler = std::function<void(const std::optional<SocialError>& error)>;

    explicit FacebookSession(std::shared_ptr<const FacebookGraphClient> graph);

    int state() const { return m_state; }
    bool isOpen() const { return (m_state & OPEN_BIT) != 0; }
    // Those of the open session; none while closed.
    const std::vector<std::string>& permissions() const { return m_permissions; }
    // "" while closed.
    const std::string& accessToken() const { return m_accessToken; }

    // Opens with a kept token at once (the handler is called before this
    // returns) and answers true. Without one: false, and nothing more, when
    // the login may not show its screen; else the login runs (the handler
    // sees CREATED_OPENING, then OPEN or CLOSED_LOGIN_FAILED) and it answers
    // true. An open session only takes the new handler and tells it OPEN
    // at once. While a login runs, another one is refused: its handler
    // alone is told CLOSED_LOGIN_FAILED with an error, in the next turn.
    bool openWithReadPermissions(const std::vector<std::string>& permissions, bool allowLoginUI,
                                 StateHandler handler);
    // Asks the Graph for more permissions ("me/permissions"); the handler
    // gets no error once they are granted (and kept with the token).
    void requestNewPublishPermissions(const std::vector<std::string>& permissions, int defaultAudience,
                                      ErrorHandler handler);
    // True for the package's own login answers ("fb" + app id, host
    // "authorize"); such a URL is the package's and is taken in.
    bool handleOpenURL(const std::optional<Url>& url);
    // The application became active.
    void handleDidBecomeActive();
    int activations() const { return m_activations; }
    // CLOSED, keeping the token file.
    void close();
    // CLOSED, and the token file goes.
    void closeAndClearToken();
    // The package renewed the token of the open session: OPEN_TOKEN_EXTENDED.
    void extendAccessToken(const std::string& token);

private:
    void setState(int state, const std::optional<SocialError>& error);
    bool loadToken();
    void saveToken() const;
    void onLoginAnswer(const std::optional<util::JSON>& result, const std::optional<SocialError>& error,
                       const std::vector<std::string>& requested);

    std::shared_ptr<const FacebookGraphClient> m_graph;
    int m_state = CREATED;
    std::string m_accessToken;
    std::vector<std::string> m_permissions;
    StateHandler m_handler;
    int m_activations = 0;
};

}  // namespace social
