#include "cloud/identity/HalvernIdentity.h"

#include <exception>
#include <utility>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/CloudServiceQuilmLoginRequiredException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/JsonBody.h"
#include "cloud/core/Parameters.h"
#include "cloud/core/Request.h"
#include "cloud/core/ServerLogger.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/identity/AccountUUID.h"
#include "cloud/identity/HalvernIdentityImpl.h"
#include "cloud/identity/IdentityLink.h"
#include "cloud/identity/LoginInterface.h"
#include "cloud/identity/SocialNetwork.h"
#include "cloud/identity/SocialNetworkLoginProvider.h"
#include "cloud/identity/UserProfileReader.h"
#include "engine/lang/Functor.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/MainThread.h"
#include "cloud/social/HalvernSocialManager.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

const char* const REFRESH_TOKEN_KEY = "QuilmIdentityRefreshToken";
// What a login a logout overtook reports (and throws within the login).
const char* const LOGGED_OUT_DURING_LOGIN = "Logged out during the login";

void postToMain(lang::event::Function call) {
    lang::event::post(lang::event::CALL_FUNCTION, call);
}

}  // namespace

int loginMethodToSocialService(int method) {
    switch (method) {
    case HalvernIdentity::KAKAO_TALK: return 6;
    case HalvernIdentity::FACEBOOK: return 1;
    case HalvernIdentity::GAME_CENTER: return 5;
    case HalvernIdentity::SINA_WEIBO: return 2;
    default: return 0;
    }
}

// ---- the implementation ----

HalvernIdentity::Impl::Impl(const lang::Ptr<QuilmDeviceIdentity>& device, social::HalvernSocialManager* socialManager)
    : IdentityLevel2(device), m_device(device),
      m_socialManager(socialManager ? socialManager : social::HalvernSocialManager::getInstance()),
      m_configuration(std::make_unique<Configuration>(lang::Ptr<Identity>(device.get()))),
      m_link(std::make_shared<IdentityLink>(this)) {
    ServerLogger::initialize("", "");
    m_configuration->loadConfigrationFromCache();
}

HalvernIdentity::Impl::~Impl() {
    // First: from here on nothing turns the link into a reference.
    m_link->clear();
    m_alive.reset();
    if (!m_loginUI && !m_socialLoginProvider) return;
    if (pf::isMainThread()) return;  // the members end here, after this body
    // The last reference went on a worker (a login's, or a request of the
    // interface's): what belongs to the main thread ends there, when the
    // posted call runs, whichever copy of it goes last.
    struct Parts {
        std::unique_ptr<LoginInterface> ui;
        std::unique_ptr<SocialNetworkLoginProvider> social;
    };
    auto parts = std::make_shared<Parts>();
    parts->ui = std::move(m_loginUI);
    parts->social = std::move(m_socialLoginProvider);
    postToMain([parts] {
        parts->ui.reset();
        parts->social.reset();
    });
}

void HalvernIdentity::Impl::releaseMainThreadParts() {
    m_alive.reset();
    // Moved out first: the interface's end may call back into this identity.
    std::unique_ptr<LoginInterface> ui = std::move(m_loginUI);
    std::unique_ptr<SocialNetworkLoginProvider> social = std::move(m_socialLoginProvider);
    ui.reset();
    social.reset();
}

std::string HalvernIdentity::Impl::getRefreshTokenKey() {
    return REFRESH_TOKEN_KEY;
}

void HalvernIdentity::Impl::automaticLogin() {
    throw CloudServiceQuilmLoginRequiredException("Missing or invalid refresh token, automatic login not available");
}

std::shared_ptr<HalvernIdentity::Impl::LoginContext> HalvernIdentity::Impl::currentLogin() {
    std::lock_guard<std::mutex> lock(m_loginMutex);
    return m_login;
}

void HalvernIdentity::Impl::reportSuccess(const std::shared_ptr<LoginContext>& context) {
    if (context->reported.exchange(true) || !context->onSuccess) return;
    context->succeeded = true;
    postToMain([context] { context->onSuccess(); });
}

void HalvernIdentity::Impl::reportFailure(const std::shared_ptr<LoginContext>& context, int code,
                                          const std::string& message) {
    if (context->reported.exchange(true) || !context->onFailure) return;
    postToMain([context, code, message] { context->onFailure(code, message); });
}

void HalvernIdentity::Impl::callOnFailure(int code, const std::string& message) {
    if (std::shared_ptr<LoginContext> context = currentLogin()) reportFailure(context, code, message);
}

std::shared_ptr<HalvernIdentity::Impl::LoginContext> HalvernIdentity::Impl::beginLogin(
    const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
    auto context = std::make_shared<LoginContext>();
    context->onSuccess = onSuccess;
    context->onFailure = onFailure;
    // A logout from now on overtakes this login, also before its worker
    // takes the renewal lock.
    context->logouts = logoutCount();
    std::lock_guard<std::mutex> lock(m_loginMutex);
    m_login = context;
    return context;
}

void HalvernIdentity::Impl::startWorker(const std::shared_ptr<LoginContext>& context, std::function<void()> body) {
    lang::Ptr<Impl> self(this);
    auto run = [self, body = std::move(body)] { body(); };
    try {
        // Not joinable: released at once, the thread runs detached and holds
        // this identity by shared ownership.
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(run), false));
    } catch (const std::exception& e) {
        reportFailure(context, -1, e.what());
    }
}

void HalvernIdentity::Impl::login(int method, const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
    std::shared_ptr<LoginContext> context = beginLogin(onSuccess, onFailure);
    if (loginMethodToSocialService(method) != 0) {
        if (!m_socialLoginProvider) m_socialLoginProvider = std::make_unique<SocialNetworkLoginProvider>(this, m_socialManager);
        lang::Ptr<Impl> self(this);
        m_socialLoginProvider->login(method, [self, context](bool ok, const Tokens& tokens) {
            if (!ok) {
                reportFailure(context, OTHER_FAILURE, "Failed to login");
                return;
            }
            self->startWorker(context, [self, context, tokens] { self->onSocialNetworkLoggedIn(tokens, context); });
        });
        return;
    }
    lang::Ptr<Impl> self(this);
    startWorker(context, [self, context] { self->loginRequest(context); });
}

void HalvernIdentity::Impl::loginWithUI(int view, const SuccessCallback& onSuccess,
                                        const FailureCallback& onFailure) {
    m_loginUI.reset();
    std::shared_ptr<LoginContext> context = beginLogin(onSuccess, onFailure);
    const LoginInterface::Factory factory = LoginInterface::factory();
    if (!factory) {
        reportFailure(context, -1, "No login interface");
        return;
    }
    // The interface lives inside this identity: its callbacks hold it by a
    // weak reference, not by ownership.
    Impl* const identity = this;
    std::weak_ptr<char> alive = m_alive;
    auto succeeded = [identity, alive, context](const Tokens& tokens) {
        if (alive.expired()) return;
        identity->onLoginInterfaceSucceeded(tokens, context);
    };
    auto cancelled = [context] { onLoginInterfaceCancelled(context); };
    try {
        m_loginUI = factory(*this, succeeded, cancelled);
        if (!m_loginUI) throw CloudServiceException("No login interface", -1);
        m_loginUI->showView(view == SIGN_IN ? LoginInterface::SIGN_IN_VIEW : LoginInterface::REGISTRATION_VIEW);
    } catch (const std::exception& e) {
        m_loginUI.reset();
        reportFailure(context, -1, e.what());
    }
}

void HalvernIdentity::Impl::onLoginInterfaceSucceeded(const Tokens& tokens,
                                                      const std::shared_ptr<LoginContext>& context) {
    lang::Ptr<Impl> self(this);
    // This login begins with the interface's tokens (the interface stays
    // open across logins): a logout from now on overtakes it.
    const uint64_t logouts = logoutCount();
    // The profile fetch is network work: not on the main thread.
    startWorker(context, [self, context, tokens, logouts] {
        self->completeLogin(tokens, context, logouts, 0, "Unable to fetch user profile");
    });
}

void HalvernIdentity::Impl::onLoginInterfaceCancelled(const std::shared_ptr<LoginContext>& context) {
    // Told even when a failure of the same login was (a profile that could
    // not be fetched leaves the interface open, and the player closes it).
    if (context->succeeded || context->cancelled.exchange(true) || !context->onFailure) return;
    context->reported = true;
    postToMain([context] { context->onFailure(USER_CANCELLED, "User cancelled login"); });
}

void HalvernIdentity::Impl::onSocialNetworkLoggedIn(const Tokens& tokens, const std::shared_ptr<LoginContext>& context) {
    completeLogin(tokens, context, context->logouts, OTHER_FAILURE, "Failed to login");
}

void HalvernIdentity::Impl::loginRequest(const std::shared_ptr<LoginContext>& context) {
    try {
        sessionLogin(true, context->logouts, context);
    } catch (const CloudServiceException& e) {
        reportFailure(context, e.getErrorCode(), e.what());
    } catch (const std::exception& e) {
        reportFailure(context, -1, e.what());
    }
}

void HalvernIdentity::Impl::completeLogin(const Tokens& tokens, const std::shared_ptr<LoginContext>& context,
                                          uint64_t logoutsSeen, int failureCode, const std::string& failureMessage) {
    // Profile and tokens of the new session together: a renewal of the old
    // session on another worker waits, then finds these. A logout since the
    // login began overtakes it: nothing is stored or announced.
    RenewalLock lock(*this, logoutsSeen);
    try {
        if (renewalOvertaken()) throw CloudServiceException(LOGGED_OUT_DURING_LOGIN, -1);
        const UserProfile before = getUserProfile();
        fetchUserProfile(tokens.accessToken);
        updateTokens(tokens);
        if (renewalOvertaken()) throw CloudServiceException(LOGGED_OUT_DURING_LOGIN, -1);
        clearBackoff();
        const UserProfile after = getUserProfile();
        // A guest whose account now has an e-mail or a social network:
        // the next guest login must not find this account again.
        if (before.getPublicAccountId() == after.getPublicAccountId() && accountTypeOf(before) == 0 &&
            accountTypeOf(after) == 1)
            renewAccountUUID();
        announceLogin(context, true);
    } catch (const CloudServiceException& e) {
        if (renewalOvertaken()) {
            reportFailure(context, -1, LOGGED_OUT_DURING_LOGIN);
            return;
        }
        lang::event::post(LOGIN_FAILED, e.getErrorCode());
        reportFailure(context, failureCode != 0 ? failureCode : e.getErrorCode(), failureMessage);
    } catch (const std::exception& e) {
        if (renewalOvertaken()) {
            reportFailure(context, -1, LOGGED_OUT_DURING_LOGIN);
            return;
        }
        lang::event::post(LOGIN_FAILED, -1);
        reportFailure(context, failureCode != 0 ? failureCode : -1, failureMessage);
    }
}

void HalvernIdentity::Impl::announceLogin(const std::shared_ptr<LoginContext>& context, bool postLoggedIn) {
    std::lock_guard<std::mutex> lock(m_announceMutex);
    // A logout that counted before this check posts LOGGED_OUT after
    // whatever this posts; one that counted earlier overtook the login.
    if (renewalOvertaken()) throw CloudServiceException(LOGGED_OUT_DURING_LOGIN, -1);
    if (postLoggedIn) lang::event::post(LOGGED_IN);
    if (context) reportSuccess(context);
}

void HalvernIdentity::Impl::login() {
    // A renewal: it begins now (within a login already running, that
    // login's start holds).
    sessionLogin(false, logoutCount());
}

void HalvernIdentity::Impl::clearBackoff() {
    std::lock_guard<std::mutex> lock(m_backoffMutex);
    m_failed = false;
}

void HalvernIdentity::Impl::sessionLogin(bool force, uint64_t logoutsSeen,
                                         const std::shared_ptr<LoginContext>& context) {
    RenewalLock renewal(*this, logoutsSeen);
    // Logged out since the login began: no request (it would open a new
    // guest session for a player who just left one).
    if (renewalOvertaken()) throw CloudServiceException(LOGGED_OUT_DURING_LOGIN, -1);
    if (isLoggedIn()) {
        announceLogin(context, false);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_backoffMutex);
        if (!force && m_failed && std::chrono::steady_clock::now() - m_failedAt < BACKOFF)
            throw CloudServiceException(m_failureMessage, m_failureCode);
    }
    const std::string address =
        m_device->getServerAddress() + "/session/1/apps/" + m_device->getClientId() + "/sessions";
    try {
        // The answer carries the session's tokens.
        if (!mayCarryCredentials(address))
            throw CloudServiceException("Login failed: the session address is neither https nor loopback", -1);
        // The stored refresh token seeds the first request; the registry is
        // not written by this update.
        TokenIdentity::updateTokens(Tokens(CloudRegistry().read(REFRESH_TOKEN_KEY), ""));
        for (;;) {
            const std::string refreshToken = getCurrentRefreshToken();
            m_sessionWithoutRefreshToken = refreshToken.empty();
            util::JSON::ObjectType refresh;
            refresh["token"] = refreshToken.empty() ? util::JSON() : util::JSON(refreshToken);
            util::JSON::ObjectType session;
            session["access"] = toJson(m_device->getDeviceCredentials());
            session["refresh"] = util::JSON(refresh);
            Request request(address);
            request.setBody(JsonBody(util::JSON(session)));
            const net::HttpResponse response = HttpClient::instance()->post(request);
            const int status = response.status;
            if (status == 200) {
                applySession(response.body);
                break;
            }
            if (status == 401) {
                // Once: the second request goes without a refresh token. The
                // stored one is replaced only when that opens a session (the
                // token itself was refused then); a 401 to the device
                // credentials too says the server refuses the device, so a
                // misconfigured server or a portal never signs the account out.
                clearRefreshToken();
                if (!m_sessionWithoutRefreshToken) continue;
            } else if (status == 400) {
                callOnFailure(INVALID_CLIENT, "Client credentials are not valid");
            } else if (status == 403) {
                callOnFailure(ACCOUNT_INVALID, response.body);
            } else if (status == 412) {
                callOnFailure(ACCOUNT_NOT_CONFIRMED, response.body);
            }
            lang::event::post(LOGIN_FAILED, status);
            throw CloudServiceException("Login failed: " + response.body, status);
        }
    } catch (const CloudServiceException& e) {
        std::lock_guard<std::mutex> lock(m_backoffMutex);
        // A login a logout overtook failed for that reason only: holding
        // later renewals back would outlast the logout's clearing (logout
        // counts before it clears, so one of the two always wins).
        if (renewalOvertaken()) throw;
        m_failed = true;
        m_failedAt = std::chrono::steady_clock::now();
        m_failureCode = e.getErrorCode();
        m_failureMessage = e.what();
        throw;
    }
    // A logout after the tokens were stored cleared them: this login is
    // over, and nothing of a logged-in session follows.
    if (renewalOvertaken()) throw CloudServiceException(LOGGED_OUT_DURING_LOGIN, -1);
    clearBackoff();
    fetchAvatarAssets();
    announceLogin(context, true);
    ServerLogger::enable(lang::Ptr<Identity>(this), m_configuration->get("device.logLevel"));
}

void HalvernIdentity::Impl::applySession(const std::string& body) {
    Tokens tokens;
    UserProfile profile;
    std::string profileText;
    try {
        util::JSON answer;
        answer.parse(body);
        tokens = Tokens(answer);
        const util::JSON& profileObject = answer.get("profile");
        profile = readUserProfile(profileObject);
        profileText = profileObject.toString(0);
        // Checked before anything is applied; a value of another kind throws
        // the configuration's own failure.
        m_configuration->readConfiguration(answer.get("config"));
    } catch (const util::JSON::JSONException&) {
        throw CloudServiceException("Login failed: Invalid response string", -1);
    }
    // Tokens, profile and its cached copy go together, under the renewal
    // lock the session login holds; a logout meanwhile stores neither.
    updateTokens(tokens);
    setUserProfile(profile, &profileText);
}

void HalvernIdentity::Impl::logout() {
    // The social network the account is linked with is logged out too.
    const int service = toSocialService(getUserProfile().getExternalNetworkProfile().network);
    if (service != 0 && m_socialManager) m_socialManager->logout(static_cast<social::SocialService>(service));
    // Never waits for a login's requests: one running now stores nothing.
    // The back-off is cleared after the logout counted, so a login failing
    // meanwhile either sees itself overtaken or has its back-off cleared.
    IdentityLevel2::logout();
    clearBackoff();
    std::lock_guard<std::mutex> lock(m_announceMutex);
    lang::event::post(LOGGED_OUT);
}

// ---- the facade ----

HalvernIdentity::HalvernIdentity(const Parameters& p) : HalvernIdentity(p, nullptr) {}

HalvernIdentity::HalvernIdentity(const Parameters& p, social::HalvernSocialManager* socialManager) {
    lang::Ptr<QuilmDeviceIdentity> device(new QuilmDeviceIdentity(
        p.serverUrl, p.clientId, p.clientVersion, p.clientSecret, p.locale,
        p.distributionChannel.empty() ? std::string("Apple") : p.distributionChannel, p.definition, p.buildId));
    m_impl = new Impl(device, socialManager);
}

HalvernIdentity::~HalvernIdentity() {
    m_impl->releaseMainThreadParts();
}

void HalvernIdentity::login(int method, const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
    m_impl->login(method, onSuccess, onFailure);
}

void HalvernIdentity::loginWithUI(int view, const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
    m_impl->loginWithUI(view, onSuccess, onFailure);
}

void HalvernIdentity::logout() {
    m_impl->logout();
}

int HalvernIdentity::accountTypeOf(const UserProfile& profile) {
    if (profile.getPublicAccountId().empty()) return 2;
    if (!profile.getPersonalAttribute("email").empty()) return 1;
    if (!profile.getExternalNetworkProfile().uid.empty()) return 1;
    return 0;
}

int HalvernIdentity::getAccountType() {
    return accountTypeOf(m_impl->getUserProfile());
}

std::string HalvernIdentity::getNickName() {
    return m_impl->getUserProfile().getNickName();
}

UserProfile HalvernIdentity::getUserProfile() {
    return m_impl->getUserProfile();
}

IdentityLevel2* HalvernIdentity::getIdentityLevel2() {
    return m_impl.get();
}

Identity* HalvernIdentity::getIdentity() {
    return m_impl.get();
}

lang::Ptr<HalvernIdentity::Impl> HalvernIdentity::getImpl() const {
    return m_impl;
}

}  // namespace qcs
