/*
 * Answers as a social service that is never logged in, without contacting a network. Most calls
 * log a warning and return false or do nothing. Login hands its completion an error directly,
 * while the general request entry and the three specific requests share one helper that builds the
 * same kind of refusal. No call changes any state, so the order of calls does not matter.
 */
#include "cloud/social/KakaoTalkService.h"

#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialService.h"

namespace social {

namespace {

const char* const TAG = "KakaoTalkService";

// The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
void warn(const char* text) {
    SOCIAL_LOG(TAG, lang::log::LEVEL_WARNING, "%s", text);
}

}  // namespace

std::string KakaoTalkService::serviceClassName() {
    return social::serviceName(KAKAOTALK);
}

// The factory is supplied although isAvailable returns false, because the class record has the
// same three parts for any service.
SocialServiceClass KakaoTalkService::serviceClass() {
    return {&KakaoTalkService::isAvailable, &KakaoTalkService::serviceClassName,
            [] { return std::make_shared<KakaoTalkService>(); }};
}

// The parameter is unnamed and the warning does not include it, so the secret does not reach the
// log.
void KakaoTalkService::setClientSecret(const std::string&) {
    warn("Dummy Implementation for setClientSecret");
}

KakaoTalkService::KakaoTalkService() {
    warn("Dummy Implementation for init");
}

KakaoTalkService::~KakaoTalkService() {
    warn("Dummy Implementation for dealloc");
}

bool KakaoTalkService::onOpenUrl(const std::optional<Url>&, AppLinkData*) {
    warn("Dummy Implementation for onOpenUrl");
    return false;
}

// Unlike its neighbours this one stays silent, so changes of activation add nothing to the log.
void KakaoTalkService::onActivate(bool) {}

bool KakaoTalkService::isLoggedIn() {
    warn("Dummy Implementation for isLoggedIn");
    return false;
}

// The completion runs before this call returns, so the caller must be ready for its answer by
// then. An empty completion is skipped, since calling one would throw.
void KakaoTalkService::loginWithParams(const Parameters&, LoginHandler completion) {
    warn("Dummy Implementation for loginWithCompletionHandler");
    if (completion)
        completion(std::nullopt, SocialError("", ERROR_NOT_LOGGED_IN, "The placeholder service has no account"));
}

void KakaoTalkService::logout() {
    warn("Dummy Implementation for logout");
}

// Goes through logout, so the log shows the logout warning for this call too.
void KakaoTalkService::unregister() {
    logout();
}

bool KakaoTalkService::supportMultipleAccounts() {
    warn("Dummy Implementation for supportMultipleAccounts");
    return false;
}

bool KakaoTalkService::isAccountAvailable() {
    warn("Dummy Implementation for isAccountAvailable");
    return false;
}

// The completion is dropped without being called, so a caller must not wait for it.
void KakaoTalkService::accessAccountWithCompletionHandler(AccountsHandler) {
    warn("Dummy Implementation for accessAccountWithCompletionHandler");
}

// The request is not looked at: every kind, even a null pointer, gets the same answer.
void KakaoTalkService::startRequest(const std::shared_ptr<const SocialServiceRequest>&,
                                    SocialResponseHandler completion) {
    warn("Dummy Implementation for startRequest");
    answerNotLoggedIn(completion);
}

void KakaoTalkService::getUserProfile(const std::shared_ptr<const SocialGetUserProfileRequest>&,
                                      const SocialResponseHandler& completion) {
    warn("Dummy Implementation for getUserProfile");
    answerNotLoggedIn(completion);
}

void KakaoTalkService::getFriends(const std::shared_ptr<const SocialGetFriendsRequest>&,
                                  const SocialResponseHandler& completion) {
    warn("Dummy Implementation for getFriends");
    answerNotLoggedIn(completion);
}

void KakaoTalkService::sendAppRequest(const std::shared_ptr<const SocialAppRequest>&,
                                      const SocialResponseHandler& completion) {
    warn("Dummy Implementation for sendAppRequest");
    answerNotLoggedIn(completion);
}

// Shared by the request methods so that their answers cannot drift apart.
void KakaoTalkService::answerNotLoggedIn(const SocialResponseHandler& completion) {
    // No service name and an empty domain, as the placeholder always answers.
    completeWithError(completion, "", SocialError("", ERROR_NOT_LOGGED_IN, "The placeholder service is not logged in"));
}

}  // namespace social
