/*
 * Signs network requests with accounts from the system account store and keeps the login state
 * that decides whether a request may start. Login, account listing and requests follow one path:
 * ask the store for access, read the accounts in its callback, then hop to the main queue, where a
 * weak pointer shows whether the service still exists. There startRequest finds the preferred
 * account and hands over to getUserProfile, share or getFriends, whose network answers also return
 * through the main queue. The login flag and preferred account are mirrored in the user defaults,
 * which create loads before handing the service out.
 */
#include "cloud/social/TwitterService.h"

#include <cmath>
#include <exception>

#include "cloud/social/MainQueue.h"
#include "cloud/social/linux/JsonObject.h"
#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialService.h"
#include "engine/Settings.h"
#include "engine/pf/UserDefaults.h"

namespace social {

namespace {

const char* const TAG = "TwitterService";

}  // namespace

// The initialisers are positional, so their order must follow the fields of Flavour. One name
// serves as service name, display name and account type. The colour parts need the float divisor:
// 172 / 255.0f is about 0.675, while integer division would give 0.
TwitterService::Flavour TwitterService::twitterFlavour(const TwitterSettings& settings) {
    return {TWITTER_NAME,
            TWITTER_NAME,
            Color{0, 172 / 255.0f, 237 / 255.0f, 1},
            TWITTER_NAME,
            "twitter_logged_in",
            "twitter_preferred_account",
            settings.twitterBase + "/1.1/statuses/update.json",
            settings.twitterBase + "/1.1/friends/ids.json",
            settings::kTwitterConsumerKey,
            settings::kTwitterConsumerSecret,
            settings.twitterBase + "/oauth/request_token",
            settings.twitterBase + "/oauth/access_token"};
}

bool TwitterService::isAvailable() {
    return true;
}

std::string TwitterService::serviceClassName() {
    return TWITTER_NAME;
}

// The factory calls create with its default arguments, so the shared store and the settings are
// looked up when a service is made, not when the class is registered.
SocialServiceClass TwitterService::serviceClass() {
    return {&TwitterService::isAvailable, &TwitterService::serviceClassName,
            []() -> std::shared_ptr<BaseSocialService> { return TwitterService::create(); }};
}

// make runs readUserDefaults after construction, because that calls the virtual
// setPreferredAccount, which inside a constructor would not reach a subclass's override.
std::shared_ptr<TwitterService> TwitterService::create(std::shared_ptr<SystemAccountStore> store,
                                                       const TwitterSettings& settings) {
    return make<TwitterService>(twitterFlavour(settings), std::move(store), settings.timeoutMs);
}

TwitterService::TwitterService(Passkey, Flavour flavour, std::shared_ptr<SystemAccountStore> store, int timeoutMs)
    : m_flavour(std::move(flavour)), m_store(std::move(store)), m_timeoutMs(timeoutMs) {}

// Writes the state a last time. updateUserDefaults catches standard exceptions, which matters here
// since one leaving a destructor ends the program.
TwitterService::~TwitterService() {
    updateUserDefaults();
}

SocialError TwitterService::serviceError(int code, const std::string& message) const {
    return SocialError(m_flavour.serviceName, code, message);
}

std::string TwitterService::statusText(const SocialSharingRequest& request, const std::string& serviceName) {
    std::string status = request.text.value_or(std::string());
    if (request.url) status += (status.empty() ? "" : " ") + request.url->text();
    auto mention = request.serviceMentions.find(serviceName);
    if (mention != request.serviceMentions.end()) status += " " + mention->second;
    return status;
}

std::optional<std::string> TwitterService::stringValue(const util::JSON& value) {
    if (value.isString()) return value.getString();
    if (!value.isNumber()) return std::nullopt;
    // The double only tests for a whole number, so 12.5 gives none. The digits come from getInt64,
    // because a double holds every integer exactly only up to 2^53: 9007199254740993 would come
    // out ending in 2.
    const double d = value.getDouble();
    if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
    return std::to_string(value.getInt64());
}

// Leaves the response with either a result or an error, not both. A transport error passes
// through, a readable id means success, and whatever remains becomes an error of this service.
void TwitterService::readShareAnswer(const SignedRequest::Answer& answer, const std::string& serviceName,
                                     SocialServiceResponse& response) {
    std::optional<SocialSharingResult> result;
    std::optional<SocialError> error = answer.error;
    if (!answer.error && !answer.data.empty()) {
        if (const std::optional<util::JSON> json = parseJsonObject(answer.data)) {
            std::optional<std::string> id;
            // The id alone decides success; the HTTP status is not consulted once one is found. An
            // id that is neither a string nor a whole number counts as missing.
            if (json->hasKey("id")) id = stringValue((*json)["id"]);
            if (id) {
                result = SocialSharingResult{id};
            } else if (answer.status == 403 && json->hasArray("errors") && !json->getArray("errors").empty()) {
                // Only the first entry of the list is looked at. A 403 with another code falls
                // through to the general sharing error below.
                const util::JSON& first = json->getArray("errors").front();
                if (first.isObject() && first.hasNumber("code") && first.getInt64("code") == DUPLICATE_STATUS_CODE)
                    error = SocialError(serviceName, ERROR_DUPLICATE_POST, "The status is a duplicate");
            }
        }
    }
    // Catches an empty body, one that is not a JSON object, and an object with neither a usable id
    // nor the duplicate code. The status is added only when it is not 0.
    if (!result && !error) {
        error = SocialError(serviceName, ERROR_SHARING_FAILED, "The status was not posted");
        if (answer.status) error->userInfo["httpStatus"] = std::to_string(answer.status);
    }
    if (result) response.result = *result;
    response.error = error;
}

void TwitterService::readFriendsAnswer(const SignedRequest::Answer& answer, const std::string& serviceName,
                                       SocialServiceResponse& response) {
    if (answer.error) {
        response.error = answer.error;
        return;
    }
    // Parsed before the status is judged, so one test below covers a bad status, an unreadable
    // body and a missing list; its order keeps json from being used when it is none.
    const std::optional<util::JSON> json = parseJsonObject(answer.data);
    // A refusal or a body without the list is a failed read, never an
    // empty list of friends.
    if (answer.status < 200 || answer.status >= 300 || !json || !json->hasArray("ids")) {
        SocialError error(serviceName, ERROR_GET_FRIENDS_FAILED, "The friends answer cannot be read");
        error.userInfo["httpStatus"] = std::to_string(answer.status);
        response.error = error;
        return;
    }
    SocialGetFriendsResult result;
    for (const util::JSON& id : json->getArray("ids")) {
        SocialUser user;
        // An id that stringValue rejects still adds a user, with userId none, so the number of
        // friends equals the number of ids and the page test below stays exact.
        user.userId = stringValue(id);
        result.friends.push_back(std::move(user));
    }
    // 5000 ids with next_cursor 123 give nextPage "123"; 4999 ids give none, even if a cursor is
    // present. getFriends sends a request's pagination back as the cursor.
    if (result.friends.size() >= FRIENDS_PAGE_THRESHOLD && json->hasKey("next_cursor"))
        result.nextPage = stringValue((*json)["next_cursor"]);
    response.result = std::move(result);
}

// The flag must be read before setPreferredAccount is called: that writes both keys back, and
// would replace a stored true with the initial false. A stored value of the wrong type reads as
// logged out or as no account.
void TwitterService::readUserDefaults() {
    lang::Ptr<pf::UserDefaults> defaults = pf::UserDefaults::get();
    const std::optional<util::JSON> loggedIn = defaults->value(m_flavour.keyLoggedIn);
    m_loggedIn = loggedIn && loggedIn->isBool() && loggedIn->getBool();
    const std::optional<util::JSON> preferred = defaults->value(m_flavour.keyPreferredAccount);
    // Set as the service's own setter would: written back at once.
    setPreferredAccount(preferred && preferred->isString() ? std::optional<std::string>(preferred->getString())
                                                           : std::nullopt);
}

// Writes both keys together, whichever of the two changed. A failed write is only logged, so the
// state in memory stays in force and the caller carries on.
void TwitterService::updateUserDefaults() {
    try {
        lang::Ptr<pf::UserDefaults> defaults = pf::UserDefaults::get();
        util::JSON loggedIn;
        loggedIn = m_loggedIn;
        defaults->setValue(m_flavour.keyLoggedIn, loggedIn);
        // An empty JSON value stands for no preferred account; readUserDefaults takes whatever is
        // not a string as none.
        defaults->setValue(m_flavour.keyPreferredAccount,
                           m_preferredAccount ? util::JSON(*m_preferredAccount) : util::JSON());
        defaults->synchronize();
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR, "%s: the user defaults could not be written: %s",
                   m_flavour.serviceName.c_str(), e.what());
    }
}

void TwitterService::setPreferredAccount(const std::optional<std::string>& account) {
    m_preferredAccount = account;
    updateUserDefaults();
}

// Keeps the current choice while the store still lists it, else takes the first account. With "b"
// preferred, the list a, b changes nothing, while a, c selects "a". An empty list leaves the
// choice alone.
void TwitterService::updatePreferredAccount(const std::vector<SystemAccount>& accounts) {
    if (accounts.empty()) return;
    if (m_preferredAccount)
        for (const SystemAccount& account : accounts)
            if (account.accountDescription == *m_preferredAccount) return;
    setPreferredAccount(accounts.front().accountDescription);
}

void TwitterService::loginWithParams(const Parameters&, LoginHandler completion) {
    // The weak pointer keeps a pending login from prolonging the service's life. Store, type and
    // name are copied because the callbacks may need them after the service is gone.
    std::weak_ptr<TwitterService> weak = weak_from_this();
    std::shared_ptr<SystemAccountStore> store = m_store;
    const std::string type = m_flavour.accountType;
    const std::string name = m_flavour.serviceName;
    store->requestAccessToAccountsWithType(type, [weak, store, type, name, completion](
                                                     bool granted, const std::optional<SocialError>& error) {
        std::vector<SystemAccount> accounts;
        if (granted) accounts = store->accountsWithAccountType(type);
        dispatchToMain([weak, name, granted, error, accounts = std::move(accounts), completion] {
            std::shared_ptr<TwitterService> self = weak.lock();
            // The caller still gets its completion when the service has been destroyed meanwhile,
            // with the copied name as error domain.
            if (!self) {
                if (completion)
                    completion(std::nullopt, SocialError(name, ERROR_NOT_LOGGED_IN, "The service is gone"));
                return;
            }
            std::optional<SocialError> outcome;
            if (!accounts.empty()) {
                SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "%s login", self->m_flavour.serviceName.c_str());
                // The account and the flag are both set and saved before the notification, so
                // observers find the finished state. The extra save is needed because
                // updatePreferredAccount writes nothing when the choice stands, and otherwise
                // writes the old flag.
                self->updatePreferredAccount(accounts);
                self->m_loggedIn = true;
                self->updateUserDefaults();
                SocialNotificationCenter::defaultCenter().post(SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION, self.get());
            } else {
                SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "%s login failed!", self->m_flavour.serviceName.c_str());
                // Access granted but no accounts means the preferred one no longer exists, so it
                // is dropped. A refusal keeps it for a later login, and the completion then
                // receives it along with the error.
                if (granted) self->setPreferredAccount(std::nullopt);
                self->logout();
                outcome = error ? error : self->serviceError(ERROR_LOGIN_FAILED, "No account was granted");
            }
            if (completion) completion(self->m_preferredAccount, outcome);
        });
    });
}

// The early return keeps a repeated logout from posting a second notification. The flag is cleared
// before posting, so observers already see the service logged out. The preferred account and the
// stored profiles remain.
void TwitterService::logout() {
    if (!m_loggedIn) return;
    m_loggedIn = false;
    updateUserDefaults();
    SocialNotificationCenter::defaultCenter().post(SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION, this);
}

// Reads the store directly, without requesting access first and without consulting
// m_cachedAccounts.
bool TwitterService::isAccountAvailable() {
    return !m_store->accountsWithAccountType(m_flavour.accountType).empty();
}

void TwitterService::accessAccountWithCompletionHandler(AccountsHandler completion) {
    std::weak_ptr<TwitterService> weak = weak_from_this();
    std::shared_ptr<SystemAccountStore> store = m_store;
    const std::string type = m_flavour.accountType;
    store->requestAccessToAccountsWithType(type, [weak, store, type, completion](bool granted,
                                                                                const std::optional<SocialError>& error) {
        std::vector<std::string> descriptions;
        if (granted)
            for (const SystemAccount& account : store->accountsWithAccountType(type))
                descriptions.push_back(account.accountDescription);
        dispatchToMain([weak, granted, error, descriptions = std::move(descriptions), completion] {
            // A refusal resets the cache to none, whereas granted access without accounts caches
            // an empty list. The completion runs even if the service is gone, since it needs only
            // the captured values.
            if (std::shared_ptr<TwitterService> self = weak.lock())
                self->m_cachedAccounts = granted ? std::optional<std::vector<std::string>>(descriptions) : std::nullopt;
            if (completion) completion(descriptions, granted, error);
        });
    });
}

void TwitterService::startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                                  SocialResponseHandler completion) {
    SocialServiceResponse response(m_flavour.serviceName);
    // Fails before the store is asked, so a logged-out service causes no access request.
    if (!m_loggedIn) {
        completeWithError(completion, m_flavour.serviceName,
                          serviceError(ERROR_NOT_LOGGED_IN, "The player is not logged in"));
        return;
    }
    std::weak_ptr<TwitterService> weak = weak_from_this();
    std::shared_ptr<SystemAccountStore> store = m_store;
    const std::string type = m_flavour.accountType;
    const std::string name = m_flavour.serviceName;
    // The store's error is ignored: a refusal leaves the account list empty and so ends in the
    // same branch as a preferred account that has disappeared.
    store->requestAccessToAccountsWithType(type, [weak, store, type, name, request, response,
                                                  completion](bool granted, const std::optional<SocialError>&) {
        std::vector<SystemAccount> accounts;
        if (granted) accounts = store->accountsWithAccountType(type);
        dispatchToMain([weak, name, accounts = std::move(accounts), request, response, completion] {
            std::shared_ptr<TwitterService> self = weak.lock();
            if (!self) {
                completeWithError(completion, name, SocialError(name, ERROR_NOT_LOGGED_IN, "The service is gone"));
                return;
            }
            // Points into the list captured by this callback and is valid only until it returns,
            // so whatever outlives the call must copy what it needs from the account.
            const SystemAccount* found = nullptr;
            if (self->m_preferredAccount)
                for (const SystemAccount& account : accounts)
                    if (account.accountDescription == *self->m_preferredAccount) {
                        found = &account;
                        break;
                    }
            // Forgets the account and logs out, so later requests stop at the check at the top
            // until a new login. Unlike in loginWithParams, a refused access also clears the
            // preferred account here.
            if (!found) {
                self->setPreferredAccount(std::nullopt);
                self->logout();
                SocialError error = self->serviceError(ERROR_NOT_LOGGED_IN, "preferredAccount is invalid");
                error.userInfo["Reason"] = "preferredAccount is invalid";
                completeWithError(completion, name, error);
                return;
            }
            // The request's dynamic type selects the handler. A null request fails all three casts
            // and ends in the last branch, where it is logged as "none".
            if (dynamic_cast<const SocialGetUserProfileRequest*>(request.get())) {
                self->getUserProfile(response, *found, completion);
            } else if (auto sharing = dynamic_cast<const SocialSharingRequest*>(request.get())) {
                self->share(*sharing, response, *found, completion);
            } else if (auto friends = dynamic_cast<const SocialGetFriendsRequest*>(request.get())) {
                self->getFriends(*friends, response, *found, completion);
            } else {
                SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "Unknown request type: %s",
                           request ? request->className() : "none");
                completeWithError(completion, name,
                                  self->serviceError(ERROR_UNSUPPORTED_REQUEST, "The request kind is not handled"));
            }
        });
    });
}

void TwitterService::getUserProfile(SocialServiceResponse response, const SystemAccount& account,
                                    const SocialResponseHandler& handler) {
    const std::string description = account.accountDescription;
    // Profiles are keyed by account description and survive a logout. A stored one is answered at
    // once, without network traffic.
    auto stored = m_userProfiles.find(description);
    if (stored != m_userProfiles.end()) {
        if (handler) {
            response.result = stored->second;
            handler(response);
        }
        return;
    }
    // Runs even without a handler, since the profile obtained is still stored for the next
    // request.
    std::weak_ptr<TwitterService> weak = weak_from_this();
    ReverseAuthentication::run(
        account, m_flavour.consumerKey, m_flavour.consumerSecret,
        {m_flavour.requestTokenAPI, m_flavour.accessTokenAPI}, m_timeoutMs,
        [weak, description, response, handler](const std::optional<std::string>& data,
                                                     std::optional<SocialError> error) mutable {
            // Missing data becomes an empty map, which the token check below turns into an
            // access-token error unless the call already brought an error of its own.
            const std::map<std::string, std::string> answer =
                data ? ReverseAuthentication::parseAnswer(*data) : std::map<std::string, std::string>();
            SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "TwitterService getUserProfile: %s",
                       ReverseAuthentication::describe(answer).c_str());
            // An answer without the token is no profile, whatever else it holds.
            if (!error && (answer.find("oauth_token") == answer.end() || answer.at("oauth_token").empty()))
                error = SocialError(ReverseAuthentication::ERROR_DOMAIN, ReverseAuthentication::ERROR_ACCESS_TOKEN,
                                    "The access-token answer holds no token");
            dispatchToMain([weak, description, answer, error, response, handler]() mutable {
                std::shared_ptr<TwitterService> self = weak.lock();
                // The map is changed only here, on the main queue, so it needs no lock. A failed
                // answer leaves it untouched.
                if (self && !error) self->m_userProfiles[description] = self->createUserProfile(answer);
                if (!handler) return;
                if (self) {
                    // Looks the profile up again instead of using the new one, so after an error
                    // the response can still carry a profile that a parallel request stored,
                    // together with that error.
                    auto profile = self->m_userProfiles.find(description);
                    if (profile != self->m_userProfiles.end()) response.result = profile->second;
                }
                response.error = error;
                handler(response);
            });
        });
}

SocialUserProfile TwitterService::createUserProfile(const std::map<std::string, std::string>& answer) const {
    SocialUserProfile profile;
    // A key missing from the answer gives none, while a key with an empty value gives an empty
    // string.
    auto get = [&](const char* key) {
        auto it = answer.find(key);
        return it == answer.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    };
    profile.accessToken = get("oauth_token");
    profile.userId = get("user_id");
    profile.userName = m_preferredAccount ? m_preferredAccount : get("screen_name");
    return profile;
}

void TwitterService::share(const SocialSharingRequest& request, SocialServiceResponse response,
                           const SystemAccount& account, const SocialResponseHandler& handler) {
    SignedRequest signedRequest("POST", m_flavour.statusesUpdateAPI,
                                {{"status", statusText(request, m_flavour.serviceName)}}, m_timeoutMs);
    signedRequest.setAccount(account, m_flavour.consumerKey, m_flavour.consumerSecret);
    const std::string name = m_flavour.serviceName;
    // The callback holds copies and no pointer to the service, so the answer is delivered even
    // after the service is destroyed. Without a handler the status is still posted; only the
    // reading of the answer is skipped.
    signedRequest.perform([name, response, handler](const SignedRequest::Answer& answer) mutable {
        if (!handler) return;
        readShareAnswer(answer, name, response);
        dispatchToMain([response, handler] { handler(response); });
    });
}

void TwitterService::getFriends(const SocialGetFriendsRequest& request, SocialServiceResponse response,
                                const SystemAccount& account, const SocialResponseHandler& handler) {
    // Fetching friends changes nothing in the service or on the network, so without a handler the
    // request is not sent, unlike in share.
    if (!handler) return;
    // A request without pagination sends cursor "-1", which asks for the first page.
    SignedRequest signedRequest("GET", m_flavour.friendsAPI, {{"cursor", request.pagination.value_or("-1")}},
                                m_timeoutMs);
    signedRequest.setAccount(account, m_flavour.consumerKey, m_flavour.consumerSecret);
    const std::string name = m_flavour.serviceName;
    signedRequest.perform([name, response, handler](const SignedRequest::Answer& answer) mutable {
        readFriendsAnswer(answer, name, response);
        dispatchToMain([response, handler] { handler(response); });
    });
}

}  // namespace social
