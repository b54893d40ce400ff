/*
 * Logs the player in to Weibo through a WeiboPackage and turns profile, sharing, friends and
 * invitation requests into calls to it. A request is stored under a fresh tag before it is sent;
 * the package's answer brings the tag back, the stored request tells how to read the data, and the
 * completion is posted to the main thread. User id, token and expiry are the shared login state:
 * they are restored by create, replaced by an authorisation, cleared by logout and saved after
 * each change. Requests need a valid login, and the package gets only weak references to the
 * service.
 */
#include "cloud/social/SinaWeiboAdvancedService.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "cloud/core/LocalStorage.h"
#include "cloud/social/MainQueue.h"
#include "cloud/social/SocialAppRequest.h"
#include "cloud/social/SocialGetFriendsRequest.h"
#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialService.h"
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/social/TwitterService.h"
#include "engine/pf/UserDefaults.h"

namespace social {

namespace {

const char* const TAG = "SinaWeiboAdvancedService";

SocialError weiboError(int code, const std::string& message) {
    return SocialError(WEIBO_NAME, code, message);
}

// Uses the wall clock rather than a steady one, because the expiry it is compared with is saved
// and must still make sense after a restart.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Gives nothing when the answer is not an object or lacks the key, so callers can read optional
// fields without checking first.
std::optional<std::string> member(const util::JSON& answer, const char* key) {
    if (!answer.isObject() || !answer.hasKey(key)) return std::nullopt;
    return TwitterService::stringValue(answer[key]);
}

}  // namespace

bool SinaWeiboAdvancedService::isAvailable() {
    return isAvailable(*WeiboPackage::shared());
}

// Both settings are needed: the id registers the app in create, and the redirect address goes into
// each authorisation request. If either is empty the service is not offered.
bool SinaWeiboAdvancedService::isAvailable(const WeiboPackage& package) {
    return !package.settings().appId.empty() && !package.settings().redirectURI.empty();
}

std::string SinaWeiboAdvancedService::serviceClassName() {
    return WEIBO_NAME;
}

std::string SinaWeiboAdvancedService::serviceName() const {
    return WEIBO_NAME;
}

// The lambdas call isAvailable without arguments, which has an overload, and create with its
// default package; the second also converts the result to the base pointer.
SocialServiceClass SinaWeiboAdvancedService::serviceClass() {
    return {[] { return SinaWeiboAdvancedService::isAvailable(); }, &SinaWeiboAdvancedService::serviceClassName,
            []() -> std::shared_ptr<BaseSocialService> { return SinaWeiboAdvancedService::create(); }};
}

// Setup that follows construction is done here, so a service should be obtained through this
// method. A shared pointer must own the object, or the weak_from_this calls in login and requests
// would give empty references.
std::shared_ptr<SinaWeiboAdvancedService> SinaWeiboAdvancedService::create(std::shared_ptr<WeiboPackage> package) {
    auto service = std::make_shared<SinaWeiboAdvancedService>(Passkey(), std::move(package));
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "SinaWeiboAdvancedService: appId %s, redirectURI %s",
               service->m_package->settings().appId.c_str(), service->m_package->settings().redirectURI.c_str());
    // The app is registered before the service is handed out, so no login or request can come
    // ahead of it.
    service->m_package->registerApp(service->m_package->settings().appId);
    // Restoring the saved login lets isLoggedIn be true at once, without a new authorisation, if
    // the token has not expired.
    service->readUserDefaults();
    return service;
}

SinaWeiboAdvancedService::SinaWeiboAdvancedService(Passkey, std::shared_ptr<WeiboPackage> package)
    : m_package(std::move(package)) {}

// Each value is taken only if it has the right type, so missing or damaged entries leave the field
// unset. The three parts are read independently; without a token or an expiry the player simply
// counts as logged out.
void SinaWeiboAdvancedService::readUserDefaults() {
    lang::Ptr<pf::UserDefaults> defaults = pf::UserDefaults::get();
    const std::optional<util::JSON> user = defaults->value("keyUserID");
    if (user && user->isString()) m_userId = user->getString();
    const std::optional<util::JSON> expiry = defaults->value("keyExpiresIn");
    // An expiry of 0 or less is none.
    if (expiry && expiry->isNumber() && std::isfinite(expiry->getDouble()) && expiry->getDouble() > 0)
        m_expiresIn = expiry->getDouble();
    // A failed read is logged and not passed on, so the service can still be created and the
    // player can log in again.
    try {
        qcs::LocalStorage storage(TOKEN_FILE);
        const std::string& token = storage.getContent();
        // Empty content means no token, which is how updateUserDefaults stores a logout.
        if (!token.empty()) m_accessToken = token;
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "The kept Weibo token could not be read: %s", e.what());
    }
}

// Writes the whole login state, including absent values, so that a logout overwrites what an
// earlier login left. A failure is only logged: the fields in memory keep their values and the
// current session goes on.
void SinaWeiboAdvancedService::updateUserDefaults() {
    try {
        lang::Ptr<pf::UserDefaults> defaults = pf::UserDefaults::get();
        // An absent id is written as a null value, which readUserDefaults ignores because it is
        // not a string; the expiry below works the same way.
        defaults->setValue("keyUserID", m_userId ? util::JSON(*m_userId) : util::JSON());
        util::JSON expiry;
        if (m_expiresIn) expiry = *m_expiresIn;
        defaults->setValue("keyExpiresIn", expiry);
        defaults->synchronize();
        // The token is a secret: a private encrypted file, not the defaults.
        qcs::LocalStorage storage(TOKEN_FILE);
        storage.setContent(m_accessToken.value_or(std::string()));
    } catch (const std::exception& e) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR, "The Weibo login could not be kept: %s", e.what());
    }
}

// The result is the package's own verdict on the address. The link data is not filled in.
bool SinaWeiboAdvancedService::onOpenUrl(const std::optional<Url>& url, AppLinkData*) {
    return m_package->handleOpenURL(url, weak_from_this());
}

// All three conditions must hold: a token, not empty, and an expiry strictly later than now. With
// an expiry of 1000, the player is logged in at 999.5 but no longer at 1000. A token without an
// expiry does not count.
bool SinaWeiboAdvancedService::isLoggedIn() {
    return m_accessToken && !m_accessToken->empty() && m_expiresIn && *m_expiresIn > secondsNow();
}

void SinaWeiboAdvancedService::loginWithParams(const Parameters&, LoginHandler completion) {
    if (isLoggedIn()) {
        // With a valid login the completion runs inside this call, before it returns, and no
        // authorisation is sent.
        if (completion) completion(m_userId, std::nullopt);
        return;
    }
    // A login made while one runs hears that one's outcome.
    m_ongoingLoginHandlers.push_back(std::move(completion));
    // Only the first waiting login sends a request. The handler was queued above this test, so
    // later callers are still answered when the authorisation ends.
    if (m_loginInProgress) return;
    // Set before the package is called, so that an answer arriving during the call can clear it
    // and is not overwritten afterwards.
    m_loginInProgress = true;
    m_package->sendAuthRequest(m_package->settings().redirectURI, "all", weak_from_this());
}

// Ends a login for everyone who waits for it. The three fields are replaced even when the
// authorisation failed, and success is judged from them by isLoggedIn, not by a separate flag. For
// example, a token with an expiry of 0 loses its expiry, fails the check and gives
// ERROR_NOT_LOGGED_IN.
void SinaWeiboAdvancedService::didReceiveAuthorizeResponse(const std::optional<std::string>& userId,
                                                           const std::optional<std::string>& accessToken,
                                                           std::optional<double> expirationDate) {
    m_userId = userId;
    m_accessToken = accessToken;
    m_expiresIn = expirationDate && *expirationDate > 0 ? expirationDate : std::nullopt;
    std::optional<SocialError> error;
    if (isLoggedIn())
        SocialNotificationCenter::defaultCenter().post(SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION, this);
    else
        error = weiboError(ERROR_NOT_LOGGED_IN, "The authorisation gave no valid token");
    // Saved after success and failure alike, so the stored login matches the fields in memory.
    updateUserDefaults();
    // Cleared before the handlers run: a handler that calls loginWithParams again can then start a
    // new authorisation instead of waiting for one that is over.
    m_loginInProgress = false;
    std::vector<LoginHandler> handlers;
    // The list is swapped into a local one so that a handler may queue another login without
    // changing the vector being walked, and so that no handler is called twice.
    handlers.swap(m_ongoingLoginHandlers);
    for (const LoginHandler& handler : handlers)
        if (handler) handler(m_userId, error);
}

// The fields are cleared first, so the save writes empty values and observers of the notification
// already find isLoggedIn false.
void SinaWeiboAdvancedService::logout() {
    m_userId.reset();
    m_accessToken.reset();
    m_expiresIn.reset();
    updateUserDefaults();
    SocialNotificationCenter::defaultCenter().post(SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION, this);
}

// The counter is raised before use, so successive requests get different tags and an answer cannot
// be matched to an earlier request.
std::string SinaWeiboAdvancedService::getRequestTag() {
    return std::to_string(++m_requestTag);
}

// Must be called before the request is handed to the package, because an answer whose tag is not
// in the map is dropped.
std::string SinaWeiboAdvancedService::addOngoingRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                                                        SocialResponseHandler handler) {
    const std::string tag = getRequestTag();
    m_ongoingRequests[tag] = RequestMetaData{request, std::move(handler)};
    return tag;
}

// Sends a request to the method for its kind after checking the login. The kind methods cast
// without checking and rely on the tests made here. The completion is moved in one branch only, so
// the final branch can still use it for its error.
void SinaWeiboAdvancedService::startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                                            SocialResponseHandler completion) {
    if (!isLoggedIn()) {
        completeWithError(completion, WEIBO_NAME, weiboError(ERROR_NOT_LOGGED_IN, "The player is not logged in"));
        return;
    }
    // A null request gives a null pointer here; every cast then fails and the request ends as
    // unsupported, logged as "none".
    const SocialServiceRequest* kind = request.get();
    if (dynamic_cast<const SocialGetUserProfileRequest*>(kind))
        getUserProfile(request, std::move(completion));
    else if (dynamic_cast<const SocialSharingRequest*>(kind))
        share(request, std::move(completion));
    else if (dynamic_cast<const SocialGetFriendsRequest*>(kind))
        getFriends(request, std::move(completion));
    else if (dynamic_cast<const SocialAppRequest*>(kind))
        inviteFriend(request, std::move(completion));
    else {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "SinaWeiboAdvancedService - Unknown request type: %s",
                   request ? request->className() : "none");
        completeWithError(completion, WEIBO_NAME, weiboError(ERROR_UNSUPPORTED_REQUEST, "The request kind is not handled"));
    }
}

// Common path of the profile, sharing and friends calls. Storing comes first, so the entry is in
// place even if the package answers during the call. The service is passed weakly, so a pending
// request does not keep it alive.
void SinaWeiboAdvancedService::send(const std::shared_ptr<const SocialServiceRequest>& request,
                                    SocialResponseHandler handler, const std::string& method, const std::string& path,
                                    const qcs::ParameterList& parameters) {
    const std::string tag = addOngoingRequest(request, std::move(handler));
    m_package->request(m_accessToken.value_or(std::string()), m_package->settings().apiBase + path, method, parameters,
                       weak_from_this(), tag);
}

void SinaWeiboAdvancedService::getUserProfile(const std::shared_ptr<const SocialServiceRequest>& request,
                                              SocialResponseHandler handler) {
    send(request, std::move(handler), "GET", "/2/users/show.json", {{"uid", m_userId.value_or(std::string())}});
}

// Joins the parts with single spaces: text "Hi", address "U" and mention "@M" give "Hi U @M".
// Without text the address begins the status with no space before it. Only the mention stored
// under this network's name is used.
std::string SinaWeiboAdvancedService::statusText(const std::string& text, const std::optional<std::string>& url,
                                                 const std::map<std::string, std::string>& mentions) {
    std::string status = text;
    if (url) status += (status.empty() ? "" : " ") + *url;
    auto mention = mentions.find(WEIBO_NAME);
    if (mention != mentions.end()) status += " " + mention->second;
    return status;
}

// The link travels inside the status text, while an image has its own parameter and needs a
// different endpoint.
void SinaWeiboAdvancedService::share(const std::shared_ptr<const SocialServiceRequest>& request,
                                     SocialResponseHandler handler) {
    const auto& sharing = static_cast<const SocialSharingRequest&>(*request);
    const std::string status =
        statusText(sharing.text.value_or(std::string()),
                   sharing.url ? std::optional<std::string>(sharing.url->text()) : std::nullopt, sharing.serviceMentions);
    if (sharing.imageURL)
        // The image address goes as given: an https address is never
        // lowered to http.
        send(request, std::move(handler), "POST", "/2/statuses/upload_url_text.json",
             {{"status", status}, {"url", sharing.imageURL->text()}});
    else
        send(request, std::move(handler), "POST", "/2/statuses/update.json", {{"status", status}});
}

// The type picks the endpoint, and didFinishLoading tests the same field to choose the reader. The
// two choices must stay in step, as one answer holds "ids" and the other "users".
void SinaWeiboAdvancedService::getFriends(const std::shared_ptr<const SocialServiceRequest>& request,
                                          SocialResponseHandler handler) {
    const auto& friends = static_cast<const SocialGetFriendsRequest&>(*request);
    if (friends.getFriendsType == 0)
        send(request, std::move(handler), "GET", "/2/friendships/friends/ids.json", {{"count", "600"}});
    else
        send(request, std::move(handler), "GET", "/2/friendships/friends/bilateral.json", {{"count", "50"}});
}

// Does not use send, because the package has its own call for invitations; the tag is registered
// first here as well. The first user id becomes the recipient, and an empty list leaves it unset.
void SinaWeiboAdvancedService::inviteFriend(const std::shared_ptr<const SocialServiceRequest>& request,
                                            SocialResponseHandler handler) {
    const auto& invitation = static_cast<const SocialAppRequest&>(*request);
    std::optional<std::string> recipient;
    if (!invitation.userIds.empty()) recipient = invitation.userIds.front();
    util::JSON data(util::JSON::ObjectType{});
    // Building the data as JSON lets the library escape quotes and line breaks in the message.
    data["text"] = invitation.message;
    const std::string tag = addOngoingRequest(request, std::move(handler));
    m_package->inviteFriend(data.toString(0), recipient, m_accessToken.value_or(std::string()), weak_from_this(), tag);
}

// The id and token come from the login, not from the answer, which supplies just the names and the
// picture. A field the answer lacks stays unset.
void SinaWeiboAdvancedService::setGetUserProfileResponse(SocialServiceResponse& response, const util::JSON& answer,
                                                         const std::optional<std::string>& userId,
                                                         const std::optional<std::string>& accessToken) {
    SocialUserProfile profile;
    profile.userId = userId;
    profile.accessToken = accessToken;
    profile.name = member(answer, "name");
    profile.userName = member(answer, "profile_url");
    profile.profileImageURL = member(answer, "profile_image_url");
    response.result = profile;
}

// The new post's id is the proof of success: an error answer, or one that could not be parsed, has
// no "idstr" and becomes ERROR_SHARING_FAILED.
void SinaWeiboAdvancedService::setSharingResponse(SocialServiceResponse& response, const util::JSON& answer) {
    if (std::optional<std::string> id = member(answer, "idstr"))
        response.result = SocialSharingResult{id};
    else
        response.error = weiboError(ERROR_SHARING_FAILED, "The status was not posted");
}

// Reads the list asked for with type 0, where each entry is a bare id, so the users have no names.
// An empty array is a valid result with no friends; a missing one is an error.
void SinaWeiboAdvancedService::setGetFriendIdsResponse(SocialServiceResponse& response, const util::JSON& answer) {
    if (!answer.isObject() || !answer.hasArray("ids")) {
        response.error = weiboError(ERROR_GET_FRIENDS_FAILED, "The friends answer has no ids");
        return;
    }
    SocialGetFriendsResult result;
    for (const util::JSON& id : answer.getArray("ids")) {
        SocialUser user;
        user.userId = TwitterService::stringValue(id);
        result.friends.push_back(std::move(user));
    }
    // A next page is offered only when this one reaches the threshold; a shorter list counts as
    // the last and leaves nextPage unset.
    if (result.friends.size() >= FRIENDS_PAGE_THRESHOLD) result.nextPage = member(answer, "next_cursor");
    response.result = std::move(result);
}

// Reads the list asked for with the other types, whose entries are objects. It sets no next page,
// so the result stands as the only one.
void SinaWeiboAdvancedService::setGetFriendsResponse(SocialServiceResponse& response, const util::JSON& answer) {
    if (!answer.isObject() || !answer.hasArray("users")) {
        response.error = weiboError(ERROR_GET_FRIENDS_FAILED, "The friends answer has no users");
        return;
    }
    SocialGetFriendsResult result;
    for (const util::JSON& entry : answer.getArray("users")) {
        SocialUser user;
        user.userId = member(entry, "idstr");
        user.userName = member(entry, "profile_url");
        user.name = member(entry, "name");
        result.friends.push_back(std::move(user));
    }
    response.result = std::move(result);
}

void SinaWeiboAdvancedService::setInviteFriendResponse(SocialServiceResponse& response, const util::JSON& answer) {
    if (answer.isObject() && (answer.hasKey("error") || answer.hasKey("error_code")))
        response.error = weiboError(ERROR_SHARING_FAILED, "The invitation was refused");
    else
        response.result = SocialAppRequestResult{false};
}

// Receives the data for one tag and builds the response for the request stored under it. The
// request is taken out of the map first, so a repeated answer finds nothing and the completion
// runs at most once.
void SinaWeiboAdvancedService::didFinishLoading(const std::string& tag, const std::string& data) {
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "SinaWeiboAdvancedService request %s didFinishLoadingWithResult",
               tag.c_str());
    const std::optional<RequestMetaData> found = takeOngoingRequest(tag);
    if (!found) return;
    const RequestMetaData& meta = *found;
    SocialServiceResponse response(WEIBO_NAME);
    util::JSON answer;
    try {
        answer.parse(data);
    } catch (const std::exception&) {
        // Unreadable data becomes a null value, so the readers see an answer without members
        // instead of an exception.
        answer = util::JSON();
    }
    const SocialServiceRequest* kind = meta.request.get();
    if (dynamic_cast<const SocialGetUserProfileRequest*>(kind))
        setGetUserProfileResponse(response, answer, m_userId, m_accessToken);
    else if (dynamic_cast<const SocialSharingRequest*>(kind))
        setSharingResponse(response, answer);
    else if (auto friends = dynamic_cast<const SocialGetFriendsRequest*>(kind))
        friends->getFriendsType == 0 ? setGetFriendIdsResponse(response, answer) : setGetFriendsResponse(response, answer);
    else if (dynamic_cast<const SocialAppRequest*>(kind))
        setInviteFriendResponse(response, answer);
    // The handler and the response are copied into the posted call, because the local request data
    // is gone by the time it runs.
    if (meta.completionHandler)
        dispatchToMain([handler = meta.completionHandler, response] { handler(response); });
}

// The package's own error goes to the log only; the completion gets a general message under this
// network's domain. As with a success, the request is removed first and answered on the main
// thread.
void SinaWeiboAdvancedService::didFail(const std::string& tag, const SocialError& error) {
    SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "SinaWeiboAdvancedService request didFailWithError: %s",
               error.description().c_str());
    const std::optional<RequestMetaData> meta = takeOngoingRequest(tag);
    if (!meta) return;
    SocialServiceResponse response(WEIBO_NAME);
    response.error = weiboError(ERROR_GET_FRIENDS_FAILED, "The request failed");
    if (meta->completionHandler)
        dispatchToMain([handler = meta->completionHandler, response] { handler(response); });
}

// Removes the request and hands it over, which is what limits each tag to one answer. An unknown
// tag, such as one already answered, is logged and gives nothing.
std::optional<RequestMetaData> SinaWeiboAdvancedService::takeOngoingRequest(const std::string& tag) {
    auto it = m_ongoingRequests.find(tag);
    if (it == m_ongoingRequests.end()) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "SinaWeiboAdvancedService request tag can't be found!");
        return std::nullopt;
    }
    // Moved out before the erase, which destroys the map's entry along with its handler.
    RequestMetaData meta = std::move(it->second);
    m_ongoingRequests.erase(it);
    return meta;
}

}  // namespace social
