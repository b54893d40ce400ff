/*
 * Logs the player in to Facebook and reads profiles, lists friends, shares posts and sends app
 * requests through a FacebookPackage and its active session. startRequest tests the login, picks a
 * private method by the request's type, and that method's callback turns the answer into a
 * SocialServiceResponse. Whether the player is logged in is asked of the session; the service
 * itself keeps the profile and account names, which accessAccountWithCompletionHandler fills and
 * logout drops. Callbacks that need the service hold it weakly, while friends paging and the
 * request dialog hold what they use themselves. A service has to be made through create, since
 * opening a session needs an owning shared_ptr.
 */
#include "cloud/social/FacebookService.h"

#include <algorithm>
#include <cctype>

#include "cloud/core/Parameters.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialService.h"
#include "cloud/social/SocialServiceUtils.h"
#include "engine/pf/VersionCompare.h"
#include "engine/pf/WebViewScript.h"

namespace social {

namespace {

const char* const TAG = "FacebookService";
// The same name is looked for among the session's permissions and asked for when it is missing, so
// the two uses have to agree.
const char* const PUBLISH_ACTIONS = "publish_actions";

// Puts a code into the Facebook service's own error domain. Errors about broken Graph answers
// carry the Graph client's domain instead.
SocialError serviceError(int code, const std::string& message) {
    return SocialError(FACEBOOK_NAME, code, message);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter too: tolower is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(const std::string& text) {
    const char* const blanks = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone has no first character to keep, and the substr below would throw on
    // npos.
    if (first == std::string::npos) return std::string();
    // For "  hi " the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 =
    // 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string describe(const std::optional<SocialError>& error) {
    return error ? error->description() : std::string("none");
}

}  // namespace

// What one friends request has gathered over the pages it followed.
struct FacebookService::FriendsBatch {
    // Taken from the request, because the answers to later pages do not repeat it. 1 asks for
    // names and pictures besides the id.
    int friendsType = 0;
    // Counts answered pages against MAX_PAGES_PER_BATCH, so that a run of short pages ends as
    // well.
    int pages = 0;
    SocialGetFriendsResult result;
};

// The answer handler of every page of one friends request. It follows the
// next page while the answer names one and the batch is short of
// FRIENDS_BATCH (and pages came with friends); a full batch names the next
// page instead, for the caller to go on from.
void FacebookService::FriendsPager::operator()(const std::optional<util::JSON>& answer,
                                               const std::optional<SocialError>& error) const {
    SocialServiceResponse response(FACEBOOK_NAME);
    if (error || !answer) {
        response.error = error;
        handler(response);
        return;
    }
    // A page without its list is a broken answer, not a player without friends.
    if (!answer->hasArray("data")) {
        // Carries the Graph client's domain, because the fault lies in the answer and not in the
        // login or the request.
        response.error = SocialError(FacebookGraphClient::ERROR_DOMAIN, FacebookGraphClient::ERROR_BAD_ANSWER,
                                     "The Graph's friends answer has no list");
        handler(response);
        return;
    }
    std::vector<SocialUser> page = friendsFromAnswer(*answer, batch->friendsType, package->settings().graphBase);
    // An empty page that still names a next one ends the batch. Following it could go on from one
    // empty page to another.
    const bool progressed = !page.empty();
    // The batch is reached through a shared pointer, so copies of the pager add to one list, and
    // this const operator may change it.
    for (SocialUser& user : page) batch->result.friends.push_back(std::move(user));
    ++batch->pages;
    const std::optional<std::string> next = nextPageFromAnswer(*answer);
    // Tested after the whole page was added, so a batch can hold more than FRIENDS_BATCH friends;
    // none of a page is cut off.
    const bool full = batch->result.friends.size() >= FRIENDS_BATCH || batch->pages >= MAX_PAGES_PER_BATCH;
    // The pager passes a copy of itself on as the next page's handler, with package, batch and
    // handler inside. The token is read from the session anew for each page.
    if (next && progressed && !full) {
        package->graph().requestUrl(*next, package->activeSession().accessToken(), *this);
        return;
    }
    // Set when a limit stopped the batch although more may follow. When the pages ran out it stays
    // unset, and that tells the caller to stop.
    if (next && progressed) batch->result.nextPage = next;
    response.result = batch->result;
    handler(response);
}

bool FacebookService::isAvailable() {
    return isAvailable(*FacebookPackage::shared());
}

// Needs an app id first and a recent enough SDK second. The order keeps an unconfigured desktop
// from also logging the version check's error.
bool FacebookService::isAvailable(const FacebookPackage& package) {
    if (!package.defaultAppID()) {
        // The desktop's normal state (no Facebook.json): a status line, not a fault.
        SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "FacebookService - You don't have FacebookAppID in plist!!!");
        return false;
    }
    return isCompatibleWithFacebookSdk(package.versionString());
}

std::string FacebookService::serviceClassName() {
    return social::serviceName(FACEBOOK);
}

// Lambdas stand where plain function pointers would not fit: isAvailable is overloaded, and create
// returns a pointer to the derived class that has to be converted.
SocialServiceClass FacebookService::serviceClass() {
    return {[] { return FacebookService::isAvailable(); }, &FacebookService::serviceClassName,
            []() -> std::shared_ptr<BaseSocialService> { return FacebookService::create(); }};
}

// Cuts the version at the first '/', strips trailing ".0" parts and compares the rest with the
// minimum. "3.0.0/x" becomes "3.0.0", then "3.0", then "3". An unknown version counts as too old.
bool FacebookService::isCompatibleWithFacebookSdk(const std::optional<std::string>& version) {
    bool compatible = false;
    if (version) {
        // Without a '/' find returns npos, and substr then keeps the whole text.
        std::string v = version->substr(0, version->find('/'));
        while (v.size() >= 2 && v.compare(v.size() - 2, 2, ".0") == 0) v.resize(v.size() - 2);
        compatible = pf::compareVersions(v, MINIMUM_SDK_VERSION) >= 0;
    }
    if (!compatible)
        SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR,
                   "The Facebook SDK in use (%s) is older than the one required (%s) by this SDK.",
                   version ? version->c_str() : "UNKNOWN", MINIMUM_SDK_VERSION);
    return compatible;
}

// Builds the small picture address used for friends; userProfile builds its own, which asks for
// the large one.
std::string FacebookService::facebookAvatarImageURLFromUserId(const std::string& graphBase,
                                                              const std::string& userId) {
    // The id comes from the server: encoded, it stays one path segment.
    return graphBase + "/" + qcs::urlEncode(userId) + "/picture?type=normal";
}

// Other actions, the empty one included, give 0.
int FacebookService::sharingTypeFromAction(const std::string& action) {
    return action == "video.watches" ? 1 : 0;
}

// The birthday is asked for unless the caller declines: a missing parameter or "TRUE" adds it,
// while "false" or "1" leaves it out.
std::vector<std::string> FacebookService::readPermissions(const Parameters& parameters) {
    std::vector<std::string> permissions = {"public_profile", "email", "user_friends"};
    auto birthday = parameters.find("permission_request_birthday");
    if (birthday == parameters.end() || equalsIgnoringCase(birthday->second, "true"))
        permissions.push_back("user_birthday");
    return permissions;
}

std::vector<SocialUser> FacebookService::friendsFromAnswer(const util::JSON& answer, int friendsType,
                                                           const std::string& graphBase) {
    std::vector<SocialUser> friends;
    // A missing list gives no friends here. FriendsPager tests for the list itself beforehand, so
    // that it can report a broken answer as an error.
    if (!answer.hasArray("data")) return friends;
    for (const util::JSON& entry : answer.getArray("data")) {
        // Entries that are no objects are skipped, so the result can be shorter than the list.
        if (!entry.isObject()) continue;
        const FacebookGraphUser graphUser = FacebookGraphUser::fromJson(entry);
        SocialUser user;
        user.userId = graphUser.id;
        // For other types a friend carries the id alone.
        if (friendsType == 1) {
            user.name = graphUser.name;
            user.userName = graphUser.username;
            // Without an id there is no address to build, so the picture stays unset.
            if (graphUser.id) user.profileImageURL = facebookAvatarImageURLFromUserId(graphBase, *graphUser.id);
        }
        friends.push_back(std::move(user));
    }
    return friends;
}

// No paging object, no "next" and an empty "next" all mean that this was the last page.
std::optional<std::string> FacebookService::nextPageFromAnswer(const util::JSON& answer) {
    if (!answer.hasObject("paging")) return std::nullopt;
    const util::JSON& paging = answer["paging"];
    if (!paging.hasString("next") || paging.getString("next").empty()) return std::nullopt;
    return paging.getString("next");
}

// An answer without an "id" is still a result, one with no post id. No result comes back just when
// there was no answer.
std::optional<SocialSharingResult> FacebookService::sharingResultFromResult(const std::optional<util::JSON>& answer) {
    if (!answer) return std::nullopt;
    SocialSharingResult result;
    if (answer->hasString("id")) result.sharedPostId = answer->getString("id");
    return result;
}

// Looks for "target_url=" in the URL, decodes what follows and splits it at its first '?'. A
// target T alone gives link T and type 1, "T?fb_action_types=video.watches" gives the same, and
// "T?x=1" gives link T and type 0. On every early return the record stays as it was.
void FacebookService::parseUrl(const Url& url, AppLinkData* record) {
    // The fragment is searched when there is one, and the whole URL otherwise.
    const std::string& text = url.fragment() ? *url.fragment() : url.text();
    const std::string key = "target_url=";
    const size_t at = text.find(key);
    if (at == std::string::npos) return;
    std::string target;
    if (!pf::WebViewScript::percentDecode(text.substr(at + key.size()), target)) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "FacebookService - parseUrl: the target does not decode");
        return;
    }
    const size_t question = target.find('?');
    std::string link = target;
    // Stands for a target without a query. With a query the action decides, and a missing action
    // counts as 0.
    int type = 1;
    std::string action;
    if (question != std::string::npos) {
        link = target.substr(0, question);
        std::string query = target.substr(question + 1);
        // A second '?' ends the query: of "a=1?b=2" just "a=1" is parsed.
        query = query.substr(0, query.find('?'));
        const std::map<std::string, std::string> pairs = SocialServiceUtils::parseURLQueryString(query);
        auto found = pairs.find("fb_action_types");
        if (found != pairs.end()) action = found->second;
        type = sharingTypeFromAction(action);
    }
    const std::optional<Url> parsed = Url::parse(link);
    // The target comes from outside with the opened URL, so it has to be an http or https address
    // with a host before it is written to the record.
    if (!parsed || !parsed->scheme() || parsed->host().empty() ||
        !(equalsIgnoringCase(*parsed->scheme(), "http") || equalsIgnoringCase(*parsed->scheme(), "https"))) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "FacebookService - parseUrl: the target is no web address");
        return;
    }
    // A caller without a record still gets the checks and their warnings.
    if (!record) return;
    if (question != std::string::npos)
        SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "FacebookService - parseUrl: %s action:%s", link.c_str(),
                   action.c_str());
    record->type = type;
    record->value = link;
}

// Returns null without a package or when its SDK is too old, so the caller has to test the result.
std::shared_ptr<FacebookService> FacebookService::create(std::shared_ptr<FacebookPackage> package) {
    if (!package || !isCompatibleWithFacebookSdk(package->versionString())) return nullptr;
    auto service = std::make_shared<FacebookService>(Passkey(), package);
    // Opens the session without a login dialog, without parameters and without anyone waiting for
    // the outcome.
    service->openSession(false, nullptr, {});
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "FacebookService LoggedIn: %s, FB SDK VERSION: %s",
               service->isLoggedIn() ? "YES" : "NO", package->userAgent().c_str());
    return service;
}

// Opens no session. openSession takes weak_from_this, which is empty until a shared_ptr owns the
// object, so create calls it after construction.
FacebookService::FacebookService(Passkey, std::shared_ptr<FacebookPackage> package)
    : m_package(std::move(package)), m_serviceName(serviceClassName()), m_displayName(serviceClassName()) {}

// Closes the session without clearing its token; clearing belongs to logout.
FacebookService::~FacebookService() {
    m_package->activeSession().close();
}

std::optional<Color> FacebookService::brandColor() const {
    // The channels run from 0 to 1: 59 / 255 is about 0.23, 89 / 255 about 0.35 and 152 / 255
    // about 0.60. The float divisor matters, since integer division would give 0 for each.
    return Color{59 / 255.0f, 89 / 255.0f, 152 / 255.0f, 1};
}

bool FacebookService::onOpenUrl(const std::optional<Url>& url, AppLinkData* appLinkData) {
    // The session looks first, so that it can take the return from a login. A URL it accepts
    // leaves the app-link record untouched.
    if (m_package->activeSession().handleOpenURL(url)) return true;
    const std::string& appId = m_package->settings().appId;
    // The scheme must be exactly ours: "fb" followed by the id.
    if (!url || !url->scheme() || appId.empty() || !equalsIgnoringCase(*url->scheme(), "fb" + appId)) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "appID %s doesn't match url scheme %s", appId.c_str(),
                   url && url->scheme() ? url->scheme()->c_str() : "(none)");
        return false;
    }
    // The URL counts as handled by its scheme, even when parseUrl finds no usable target in it.
    if (appLinkData) parseUrl(*url, appLinkData);
    return true;
}

void FacebookService::onActivate(bool active) {
    // Becoming active matters to the session; resigning is ignored.
    if (active) m_package->activeSession().handleDidBecomeActive();
}

bool FacebookService::isLoggedIn() {
    // Asked of the session each time. With no copy of the state here, the two cannot disagree.
    return m_package->activeSession().isOpen();
}

void FacebookService::loginWithParams(const Parameters& parameters, LoginHandler completion) {
    openSession(true, std::move(completion), parameters);
}

// Opens the package's session and turns its state changes into one completion. An open state
// succeeds, a closed one fails, and states in between leave the login waiting. The session may
// report further changes later, which still reach the notification code but not the completion.
void FacebookService::openSession(bool allowLoginUI, LoginHandler handler, const Parameters& parameters) {
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "FacebookService openSessionWithAllowLoginUI: %s",
               allowLoginUI ? "Yes" : "No");
    // No system account can hold a Facebook login here.
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "isOSFacebookAccountConfigured: %s", "NO");
    // Shared by every state change of this login: its completion runs once.
    auto called = std::make_shared<bool>(false);
    // The callback is handed to the session, so a strong reference in it could keep the service
    // alive for as long as the session holds it.
    std::weak_ptr<FacebookService> weak = weak_from_this();
    // Copies of this lambda share one flag. It is set before the handler runs, so a state change
    // caused by the handler cannot call it a second time.
    auto complete = [called, handler](const std::optional<std::string>& account, const std::optional<SocialError>& error) {
        if (*called) return;
        *called = true;
        if (handler) handler(account, error);
    };
    m_package->activeSession().openWithReadPermissions(
        readPermissions(parameters), allowLoginUI,
        [weak, complete](FacebookSession&, int state, const std::optional<SocialError>& error) {
            // Locked for the whole callback, so the service stays alive even if a listener or the
            // handler drops the last outside reference.
            std::shared_ptr<FacebookService> self = weak.lock();
            const bool open = (state & FacebookSession::OPEN_BIT) != 0;
            const bool closed = (state & FacebookSession::CLOSED_BIT) != 0;
            if (!self) {
                // A waiting caller is still told when the service has gone, but not before the
                // login has come to an end.
                if (open || closed) complete(std::nullopt, serviceError(ERROR_NOT_LOGGED_IN, "The service is gone"));
                return;
            }
            if (open) {
                SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "FacebookService Logged In (state changed to: %d)", state);
                // Posted before the completion and outside its once-only flag, so a later change
                // to another open state posts again.
                SocialNotificationCenter::defaultCenter().post(SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION, self.get());
                self->accessAccountWithCompletionHandler(
                    [weak](const std::vector<std::string>& accounts, bool, const std::optional<SocialError>& error) {
                        // The profile may arrive after the service has gone, so the reference is
                        // weak and checked again here.
                        std::shared_ptr<FacebookService> service = weak.lock();
                        if (service && !error && !accounts.empty()) service->m_preferredAccount = accounts.front();
                    });
                complete(self->m_preferredAccount, error);
            } else if (state == FacebookSession::CLOSED_LOGIN_FAILED) {
                // Tested ahead of the general closed branch, so that the session's own error
                // reaches the log and the caller.
                SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR,
                           "FacebookService login failed. (state changed to: %d), Error was: %s", state,
                           describe(error).c_str());
                self->logout();
                // A failure is never reported as a success.
                complete(self->m_preferredAccount,
                         error ? error : serviceError(ERROR_NOT_LOGGED_IN, "The login failed"));
            } else if (closed) {
                // Closed some other way before it opened: the login is over.
                complete(self->m_preferredAccount,
                         serviceError(ERROR_NOT_LOGGED_IN, "The login ended without a logged-in player"));
            }
            // Any other state is on the way; the login goes on.
        });
}

void FacebookService::logout() {
    // Without a login nothing is cleared and nothing is posted, so a repeated logout does not
    // notify twice.
    if (!isLoggedIn()) return;
    // The session is cleared before the notification below, so that listeners who ask isLoggedIn
    // already see the logout.
    m_package->activeSession().closeAndClearToken();
    // A kept profile would be served by accessAccountWithCompletionHandler to the next player who
    // logs in.
    m_fbUserProfile.reset();
    m_cachedAccounts.reset();
    SocialNotificationCenter::defaultCenter().post(SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION, this);
}

void FacebookService::unregister() {
    logout();
}

// Answers from the kept profile when there is one, and otherwise asks the package and keeps what
// comes back. The completion can therefore run before this method returns.
void FacebookService::accessAccountWithCompletionHandler(AccountsHandler completion) {
    if (m_fbUserProfile) {
        // A profile without a name still counts as one account, named by an empty string.
        if (completion) completion({m_fbUserProfile->name.value_or(std::string())}, true, std::nullopt);
        return;
    }
    std::weak_ptr<FacebookService> weak = weak_from_this();
    // The package answers on the main thread, where the fields may be touched.
    m_package->requestForMe([weak, completion](const std::optional<FacebookGraphUser>& user,
                                               const std::optional<SocialError>& error) {
        std::shared_ptr<FacebookService> self = weak.lock();
        // Needs a user as well as the absence of an error, because the user is dereferenced below.
        const bool granted = !error && user;
        std::vector<std::string> accounts;
        if (granted) accounts = {user->name.value_or(std::string())};
        if (self) {
            // A failed question leaves the earlier profile and names as they were.
            if (granted) {
                self->m_fbUserProfile = user;
                self->m_cachedAccounts = accounts;
            }
            // After a failure the caller gets the names cached earlier, if there are any, together
            // with granted false and the error. When the service has gone, the names from this
            // answer are passed on instead.
            accounts = self->m_cachedAccounts.value_or(std::vector<std::string>());
        }
        if (completion) completion(accounts, granted, error);
    });
}

// Tests the login first, so that a player who is logged out gets that error even for an
// unsupported request. The casts then pick the method. Casting a null request yields null each
// time, so it ends in the unsupported branch.
void FacebookService::startRequest(const std::shared_ptr<const SocialServiceRequest>& request,
                                   SocialResponseHandler completion) {
    if (!isLoggedIn()) {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING,
                   "Request not processed as the user is not currently logged into Facebook");
        completeWithError(completion, m_serviceName,
                          serviceError(ERROR_NOT_LOGGED_IN, "The player is not logged in to Facebook"));
        return;
    }
    if (dynamic_cast<const SocialGetUserProfileRequest*>(request.get())) {
        getUserProfile(completion);
    } else if (auto sharing = std::dynamic_pointer_cast<const SocialSharingRequest>(request)) {
        // Passed on as a shared pointer, unlike the other kinds, because the request may have to
        // outlive this call while the player is asked for a permission.
        share(sharing, completion);
    } else if (auto friends = dynamic_cast<const SocialGetFriendsRequest*>(request.get())) {
        getFriends(*friends, completion);
    } else if (auto appRequest = dynamic_cast<const SocialAppRequest*>(request.get())) {
        sendAppRequest(*appRequest, completion);
    } else {
        SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "Unknown request type: %s", request ? request->className() : "none");
        completeWithError(completion, m_serviceName,
                          serviceError(ERROR_UNSUPPORTED_REQUEST, "Facebook does not handle this request"));
    }
}

void FacebookService::getUserProfile(const SocialResponseHandler& handler) {
    if (!handler) return;
    std::weak_ptr<FacebookService> weak = weak_from_this();
    // Run for its effect: it leaves the profile in m_fbUserProfile, and the callback reads it from
    // there through userProfile. The account names themselves are ignored.
    accessAccountWithCompletionHandler(
        [weak, handler](const std::vector<std::string>&, bool, const std::optional<SocialError>& error) {
            SocialServiceResponse response(FACEBOOK_NAME);
            std::shared_ptr<FacebookService> self = weak.lock();
            if (error)
                response.error = error;
            else if (self)
                response.result = self->userProfile();
            else
                response.error = serviceError(ERROR_NOT_LOGGED_IN, "The service is gone");
            handler(response);
        });
}

// Joins the kept profile with the session's token. Before a profile has arrived, the result holds
// no more than the token.
SocialUserProfile FacebookService::userProfile() const {
    SocialUserProfile profile;
    if (m_fbUserProfile) {
        profile.userId = m_fbUserProfile->id;
        profile.userName = m_fbUserProfile->username;
        profile.name = m_fbUserProfile->name;
    }
    const std::string& token = m_package->activeSession().accessToken();
    // An empty token is left unset, so that callers can tell its absence by the optional.
    if (!token.empty()) profile.accessToken = token;
    if (profile.userId)
        profile.profileImageURL =
            m_package->settings().graphBase + "/" + qcs::urlEncode(*profile.userId) + "/picture?type=large";
    return profile;
}

bool FacebookService::hasPublishPermission() const {
    const std::vector<std::string>& permissions = m_package->activeSession().permissions();
    return std::find(permissions.begin(), permissions.end(), PUBLISH_ACTIONS) != permissions.end();
}

// Shares at once when the session may already publish. Otherwise it asks for the permission first
// and shares from the callback.
void FacebookService::share(const std::shared_ptr<const SocialSharingRequest>& request,
                            const SocialResponseHandler& handler) {
    if (hasPublishPermission()) {
        startShare(*request, handler);
        return;
    }
    std::weak_ptr<FacebookService> weak = weak_from_this();
    // The callback owns the request and the handler, since the player may answer long after share
    // has returned.
    m_package->activeSession().requestNewPublishPermissions(
        {PUBLISH_ACTIONS}, FacebookSession::DEFAULT_AUDIENCE_FRIENDS,
        [weak, request, handler](const std::optional<SocialError>& error) {
            // A refusal and a service that has gone meanwhile end alike, in ERROR_SHARING_FAILED.
            std::shared_ptr<FacebookService> self = weak.lock();
            if (!error && self) {
                self->startShare(*request, handler);
                return;
            }
            // The package's reason is not passed on.
            invokeSocialServiceRequestHandler(handler, std::nullopt,
                                              serviceError(ERROR_SHARING_FAILED, "The publish permission was refused"));
        });
}

// The type is tested before the content: type 1 goes to the video method even without a URL, and
// type 2 counts as a score even with one. For other types, a URL makes it a link and its absence a
// status.
void FacebookService::startShare(const SocialSharingRequest& request, const SocialResponseHandler& handler) {
    if (request.sharingType == 1)
        shareVideoRequest(request, handler);
    else if (request.sharingType == 2)
        shareScoreRequest(request, handler);
    else if (request.url)
        shareLinkRequest(request, handler);
    else
        shareStatusRequest(request, handler);
}

void FacebookService::shareVideoRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler) {
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "Video sharing is not currently implemented. Sharing basic link instead...");
    FacebookGraphClient::Parameters parameters;
    if (request.url) parameters["link"] = request.url->text();
    // The text goes out as the description alone, while shareLinkRequest also sends it as the
    // message.
    if (request.text) parameters["description"] = *request.text;
    m_package->requestForGraphPath("me/feed", parameters, "POST",
                                   [handler](const std::optional<util::JSON>& result,
                                             const std::optional<SocialError>& error) {
                                       invokeSocialServiceRequestHandler(handler, result, error);
                                   });
}

void FacebookService::shareScoreRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler) {
    // The score travels in the request's text and is passed on as it stands, without being checked
    // for a number.
    const std::string score = request.text.value_or(std::string());
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "[%s] Publishing score: %s to Facebook", "FacebookService", score.c_str());
    m_package->requestForGraphPath(
        "me/scores", {{"score", score}}, "POST",
        [handler](const std::optional<util::JSON>& result, const std::optional<SocialError>& error) {
            if (error)
                SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR, "An error occurred publishing the score. Error was: %s",
                           error->description().c_str());
            invokeSocialServiceRequestHandler(handler, result, error);
        });
}

void FacebookService::shareLinkRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler) {
    SOCIAL_LOG(TAG, lang::log::LEVEL_INFO, "[%s] Sharing to Facebook in standard way", "FacebookService");
    // Optional parts that are unset leave their parameter out; no empty values are sent.
    FacebookGraphClient::Parameters parameters;
    if (request.title) parameters["name"] = *request.title;
    if (request.url) parameters["link"] = request.url->text();
    if (request.imageURL) parameters["picture"] = request.imageURL->text();
    if (request.text) {
        parameters["description"] = *request.text;
        parameters["message"] = *request.text;
    }
    m_package->requestForGraphPath(
        "/me/feed", parameters, "POST",
        [handler](const std::optional<util::JSON>& result, const std::optional<SocialError>& error) {
            if (error)
                SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR,
                           "An error occurred generic sharing to Facebook. Error was: %s",
                           error->description().c_str());
            invokeSocialServiceRequestHandler(handler, result, error);
        });
}

void FacebookService::shareStatusRequest(const SocialSharingRequest& request, const SocialResponseHandler& handler) {
    std::string message = request.text.value_or(std::string());
    if (request.url) message += " " + request.url->text();
    // Removes the joining space left in front when a URL follows an empty text, and turns a text
    // of blanks into an empty one for the test below.
    message = trimmed(message);
    // Nothing to post is a failed share, not a share that never answers.
    if (message.empty()) {
        invokeSocialServiceRequestHandler(handler, std::nullopt,
                                          serviceError(ERROR_SHARING_FAILED, "There is nothing to share"));
        return;
    }
    m_package->requestForStatusUpdate(
        message, [handler](const std::optional<util::JSON>& result, const std::optional<SocialError>& error) {
            invokeSocialServiceRequestHandler(handler, result, error);
        });
}

// The common end of the share methods and of a refused permission. A missing handler is dealt with
// here, so they need not test for it.
void FacebookService::invokeSocialServiceRequestHandler(const SocialResponseHandler& handler,
                                                        const std::optional<util::JSON>& answer,
                                                        const std::optional<SocialError>& error) {
    if (!handler) return;
    SocialServiceResponse response(FACEBOOK_NAME);
    if (std::optional<SocialSharingResult> result = sharingResultFromResult(answer)) response.result = *result;
    response.error = error;
    handler(response);
}

void FacebookService::getFriends(const SocialGetFriendsRequest& request, const SocialResponseHandler& handler) {
    if (!handler) return;
    // The pager holds the package and not the service, so a list in progress can go on after the
    // service has gone. The batch is shared among the pager's copies.
    FriendsPager pager{m_package, std::make_shared<FriendsBatch>(), handler};
    pager.batch->friendsType = request.getFriendsType;
    // A request that names a page goes on from there.
    if (request.pagination)
        m_package->graph().requestUrl(*request.pagination, m_package->activeSession().accessToken(), pager);
    else
        m_package->requestForGraphPath("/me/friends", {}, "GET", pager);
}

// Shows the requests dialog for the given recipients. Mode 1 offers them as suggestions, modes 0
// and 2 address them directly, and mode 2 first fetches them into a recipient cache.
void FacebookService::sendAppRequest(const SocialAppRequest& request, const SocialResponseHandler& handler) {
    std::string recipients;
    // The comma goes in front of each id but the first: "7" and "8" give "7,8", and an empty list
    // gives an empty string.
    for (const std::string& id : request.userIds) recipients += (recipients.empty() ? "" : ",") + id;
    const std::map<std::string, std::string> parameters = {
        {request.userInteractionMode == 1 ? "suggestions" : "to", recipients}};
    // Other modes drop the cache an earlier request left here.
    if (request.userInteractionMode == 2)
        m_fbRecipientCache = m_package->makeRecipientCache();
    else
        m_fbRecipientCache.reset();

    // Sorts the dialog's end into three cases: an error, a cancel, or a request sent. A dialog
    // that completed still counts as canceled when it brings no URL or when its URL carries an
    // error code or message.
    FacebookRequestsDialog::Handler onDialog = [handler](int result, const std::optional<std::string>& url,
                                                         const std::optional<SocialError>& error) {
        SocialAppRequestResult requestResult;
        if (error)
            SOCIAL_LOG(TAG, lang::log::LEVEL_ERROR, "[%s] Error sending request: %s", "FacebookService",
                       error->description().c_str());
        else if (result == FacebookRequestsDialog::RESULT_DIALOG_NOT_COMPLETED || !url ||
                 url->find("error_code=") != std::string::npos || url->find("error_message=") != std::string::npos)
            requestResult.canceled = true;
        // Tested after the logging, so an error is recorded even when nobody waits for the answer.
        if (!handler) return;
        SocialServiceResponse response(FACEBOOK_NAME);
        response.result = requestResult;
        response.error = error;
        handler(response);
    };
    // Copied out of the members because the dialog may be shown after a prefetch, when the service
    // may have gone or a newer request may have replaced its cache.
    std::shared_ptr<FacebookPackage> package = m_package;
    std::shared_ptr<FacebookRecipientCache> cache = m_fbRecipientCache;
    // Message and title are captured by value, since the request is a reference that may not last
    // until the dialog is shown. With a cache this runs when the prefetch is done, without one at
    // once.
    auto show = [package, message = request.message, title = request.title, parameters, onDialog, cache] {
        package->presentRequestsDialogModally(message, title, parameters, onDialog, cache);
    };
    if (cache)
        cache->prefetchAndCacheForSession(package->activeSession(), show);
    else
        show();
}

}  // namespace social
