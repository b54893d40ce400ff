/*
 * Runs the login session: it opens from a kept token or through a login request, gains
 * permissions, renews its token and closes. State changes go through setState(), which tells the
 * current handler. Token and permissions are updated before that call, so a handler that reads the
 * session sees values matching the new state. Graph callbacks hold the session weakly and look at
 * its state again, because it may have closed or gone while the request ran.
 */
#include "cloud/social/linux/FacebookSession.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "cloud/core/LocalStorage.h"
#include "cloud/social/MainQueue.h"
#include "cloud/social/SocialLog.h"
#include "engine/io/FileSystem.h"

namespace social {

namespace {

const char* const TAG = "FacebookPackage";

SocialError packageError(int code, const std::string& message) {
    return SocialError(FacebookGraphClient::ERROR_DOMAIN, code, message);
}

// Items "a" and "b" give "a,b"; an empty list gives "".
std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// The size check comes first because std::equal reads as many characters of b as a has. The casts
// are needed since std::tolower is undefined for negative char values.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Entries that are empty or no strings are skipped, and a value that is no array gives an empty
// list.
std::vector<std::string> strings(const util::JSON& array) {
    std::vector<std::string> items;
    if (!array.isArray()) return items;
    for (const util::JSON& item : array.getArray())
        if (item.isString() && !item.getString().empty()) items.push_back(item.getString());
    return items;
}

}  // namespace

FacebookSession::FacebookSession(std::shared_ptr<const FacebookGraphClient> graph) : m_graph(std::move(graph)) {}

bool FacebookSession::openWithReadPermissions(const std::vector<std::string>& permissions, bool allowLoginUI,
                                              StateHandler handler) {
    // OPEN (513) and OPEN_TOKEN_EXTENDED (514) both carry bit 512. The handler is told the current
    // state, so after an extension it hears OPEN_TOKEN_EXTENDED. The permissions asked for are not
    // compared with those held.
    if (isOpen()) {
        m_handler = handler;
        if (handler) handler(*this, m_state, std::nullopt);
        return true;
    }
    if (m_state == CREATED_OPENING) {
        // The running login keeps its handler; this one alone hears it failed.
        std::weak_ptr<FacebookSession> weak = weak_from_this();
        dispatchToMain([weak, handler = std::move(handler)] {
            std::shared_ptr<FacebookSession> self = weak.lock();
            if (self && handler)
                handler(*self, CLOSED_LOGIN_FAILED,
                        packageError(FacebookGraphClient::ERROR_REFUSED, "Another login is in progress"));
        });
        return false;
    }
    // The kept token is tried before any login request. It brings its own saved permissions, and
    // the ones asked for here are not checked against them.
    if (loadToken()) {
        m_handler = std::move(handler);
        setState(OPEN, std::nullopt);
        return true;
    }
    // Leaves the state and the earlier handler as they were.
    if (!allowLoginUI) return false;
    // The handler must be in place before the state changes, or it would miss CREATED_OPENING.
    m_handler = std::move(handler);
    setState(CREATED_OPENING, std::nullopt);
    std::weak_ptr<FacebookSession> weak = weak_from_this();
    m_graph->request("oauth/login", {{"client_id", m_graph->settings().appId}, {"scope", join(permissions)}}, "POST",
                     "", [weak, permissions](const std::optional<util::JSON>& result,
                                             const std::optional<SocialError>& error) {
                         if (std::shared_ptr<FacebookSession> self = weak.lock())
                             self->onLoginAnswer(result, error, permissions);
                     });
    return true;
}

// Finishes a login. Each failure ends in CLOSED_LOGIN_FAILED with an error and leaves the token
// file alone; success saves the token before OPEN is announced.
void FacebookSession::onLoginAnswer(const std::optional<util::JSON>& result, const std::optional<SocialError>& error,
                                    const std::vector<std::string>& requested) {
    // Closed meanwhile: the answer is too late.
    if (m_state != CREATED_OPENING) return;
    if (error) {
        setState(CLOSED_LOGIN_FAILED, error);
        return;
    }
    if (!result || !result->hasString("access_token") || result->getString("access_token").empty()) {
        setState(CLOSED_LOGIN_FAILED,
                 packageError(FacebookGraphClient::ERROR_BAD_ANSWER, "The login answer holds no access token"));
        return;
    }
    m_accessToken = result->getString("access_token");
    // The scopes in the answer win over the requested ones: asking for "a" and "b" and getting
    // ["a"] keeps only "a", and [] keeps none. Only an answer without the array is taken to grant
    // all that was asked.
    m_permissions = result->hasArray("granted_scopes") ? strings((*result)["granted_scopes"]) : requested;
    saveToken();
    setState(OPEN, std::nullopt);
}

// Granting is all or nothing, and the session's state does not change, so the outcome reaches only
// this call's handler, not the state handler.
void FacebookSession::requestNewPublishPermissions(const std::vector<std::string>& permissions, int defaultAudience,
                                                   ErrorHandler handler) {
    if (!isOpen()) {
        dispatchToMain([handler = std::move(handler)] {
            if (handler) handler(packageError(FacebookGraphClient::ERROR_REFUSED, "The session is not open"));
        });
        return;
    }
    // 20 is sent as "friends"; another value goes out as its digits, such as 30 as "30".
    const std::string audience =
        defaultAudience == DEFAULT_AUDIENCE_FRIENDS ? std::string("friends") : std::to_string(defaultAudience);
    std::weak_ptr<FacebookSession> weak = weak_from_this();
    m_graph->request(
        "me/permissions", {{"permission", join(permissions)}, {"audience", audience}}, "POST", m_accessToken,
        [weak, permissions, handler = std::move(handler)](const std::optional<util::JSON>& result,
                                                          const std::optional<SocialError>& error) {
            if (!handler) return;
            std::shared_ptr<FacebookSession> self = weak.lock();
            if (error) {
                handler(error);
                return;
            }
            const std::vector<std::string> granted =
                result && result->hasArray("granted") ? strings((*result)["granted"]) : std::vector<std::string>();
            // With "p" and "q" asked and only ["p"] granted, this reports an error and adds
            // neither. An answer without a "granted" array counts as granting nothing.
            for (const std::string& p : permissions)
                if (std::find(granted.begin(), granted.end(), p) == granted.end()) {
                    handler(packageError(FacebookGraphClient::ERROR_REFUSED, "The permission was not granted"));
                    return;
                }
            // Saving for a closed session would write its cleared token to the file, and would
            // bring the file back after closeAndClearToken().
            if (!self || !self->isOpen()) {
                handler(packageError(FacebookGraphClient::ERROR_REFUSED, "The session closed meanwhile"));
                return;
            }
            // Permissions already held are skipped, so asking twice leaves no duplicates.
            for (const std::string& p : permissions)
                if (std::find(self->m_permissions.begin(), self->m_permissions.end(), p) == self->m_permissions.end())
                    self->m_permissions.push_back(p);
            self->saveToken();
            handler(std::nullopt);
        });
}

// For app id "123" the scheme may be "fb123" or "FB123", while the host must match exactly. An
// empty app id is refused, or the bare scheme "fb" would match.
bool FacebookSession::handleOpenURL(const std::optional<Url>& url) {
    const std::string& appId = m_graph->settings().appId;
    return url && !appId.empty() && url->scheme() && equalsIgnoringCase(*url->scheme(), "fb" + appId) &&
           url->host() == "authorize";
}

void FacebookSession::handleDidBecomeActive() {
    ++m_activations;
}

// A second close does nothing and calls no handler. Closing during a login also moves the state
// away from CREATED_OPENING, which makes onLoginAnswer() drop an answer that arrives while closed.
void FacebookSession::close() {
    if (m_state == CLOSED) return;
    m_accessToken.clear();
    m_permissions.clear();
    setState(CLOSED, std::nullopt);
}

void FacebookSession::closeAndClearToken() {
    const std::string& file = m_graph->settings().tokenFile;
    // The file goes before close() calls the handler; otherwise a handler that opens the session
    // again at once would load the old token. If removal fails, that is logged and the session
    // closes all the same.
    try {
        if (io::appDataExists(file)) io::appDataRemove(file);
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR, "The login token could not be removed: %s", e.what());
    }
    close();
}

// Ignored unless the session is open and the token is non-empty. The permissions stay and are
// saved again with the new token.
void FacebookSession::extendAccessToken(const std::string& token) {
    if (!isOpen() || token.empty()) return;
    m_accessToken = token;
    saveToken();
    setState(OPEN_TOKEN_EXTENDED, std::nullopt);
}

// The state is stored before the handler runs, so isOpen() already answers for the new one. The
// error is only passed on, not kept.
void FacebookSession::setState(int state, const std::optional<SocialError>& error) {
    m_state = state;
    // A copy: the handler may open the session again and replace it.
    const StateHandler handler = m_handler;
    if (handler) handler(*this, state, error);
}

// Members are set only once a non-empty token has been found. An exception counts as no kept
// token, so the caller can go on to a login request.
bool FacebookSession::loadToken() {
    try {
        qcs::LocalStorage storage(m_graph->settings().tokenFile);
        const std::string& content = storage.getContent();
        if (content.empty()) return false;
        util::JSON saved;
        saved.parse(content);
        if (!saved.hasString("accessToken") || saved.getString("accessToken").empty()) return false;
        m_accessToken = saved.getString("accessToken");
        m_permissions = saved.hasArray("permissions") ? strings(saved["permissions"]) : std::vector<std::string>();
        return true;
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "The kept login token could not be read: %s", e.what());
        return false;
    }
}

// The member names and types written here must match what loadToken() reads. A failure is only
// logged: the session goes on with the token in memory.
void FacebookSession::saveToken() const {
    try {
        util::JSON saved;
        saved["accessToken"] = m_accessToken;
        util::JSON::ArrayType permissions;
        for (const std::string& p : m_permissions) permissions.push_back(util::JSON(p));
        saved["permissions"] = std::move(permissions);
        qcs::LocalStorage storage(m_graph->settings().tokenFile);
        storage.setContent(saved.toString(0));
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR, "The login token could not be kept: %s", e.what());
    }
}

}  // namespace social
