#pragma once

#include <functional>
#include <string>

#include "cloud/identity/IdentityLevel2.h"
#include "cloud/identity/UserProfile.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Event.h"

namespace social {
class HalvernSocialManager;
}

namespace qcs {

class Identity;

// The player's cloud account as the game sees it: builds the device
// identity and the account implementation (an account-level identity whose
// login is the session login) and forwards to it. Every other cloud service
// takes getIdentity() / getIdentityLevel2() for its tokens.
class HalvernIdentity {
public:
    struct Parameters {
        std::string serverUrl;
        std::string clientId;
        std::string clientVersion;
        std::string clientSecret;
        std::string locale;
        std::string distributionChannel;
        std::string definition;
        std::string buildId;
    };

    // The method of login(); any other value (the game passes 0) is the
    // session login.
    enum LoginMethod : int {
        SESSION = 0,
        KAKAO_TALK = 2,
        FACEBOOK = 3,
        GAME_CENTER = 4,
        SINA_WEIBO = 5,
    };
    // The view loginWithUI opens on: SIGN_IN the sign-in view, any other
    // value the registration view.
    enum LoginView : int {
        REGISTRATION = 0,
        SIGN_IN = 1,
    };
    enum ErrorCode : int {
        USER_CANCELLED = 1,
        ACCOUNT_INVALID = 2,
        ACCOUNT_NOT_CONFIRMED = 3,
        INVALID_CLIENT = 4,
        OTHER_FAILURE = 5,
    };

    using SuccessCallback = std::function<void()>;
    using FailureCallback = std::function<void(int code, const std::string& message)>;

    // Posted to the main thread's queue.
    static inline const lang::event::Event<void()> LOGGED_IN;
    static inline const lang::event::Event<void(int)> LOGIN_FAILED;
    static inline const lang::event::Event<void()> LOGGED_OUT;

    class Impl;

    explicit HalvernIdentity(const Parameters& parameters);
    // Over another social manager than the process's (not owned; it
    // outlives the identity).
    HalvernIdentity(const Parameters& parameters, social::HalvernSocialManager* socialManager);
    // Main thread: closes the login interface and drops the social login
    // here, so that a worker still holding the implementation never ends
    // them; a call the interface posted before finds nothing to do.
    ~HalvernIdentity();
    HalvernIdentity(const HalvernIdentity&) = delete;
    HalvernIdentity& operator=(const HalvernIdentity&) = delete;

    // Main thread; returns at once. Exactly one of the callbacks runs later,
    // on the main thread.
    void login(int method, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // Main thread: opens the login interface (LoginInterface) on a view,
    // replacing one still open. Exactly one of the callbacks runs later, on
    // the main thread: success once the interface's tokens have brought the
    // account's profile, failure with 1 "User cancelled login", with the
    // profile fetch's code and "Unable to fetch user profile", or -1 when
    // there is no interface.
    void loginWithUI(int view, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
    // Synchronous: the linked social network (when the profile has one),
    // then the account; posts LOGGED_OUT.
    void logout();
    // 2 without an account profile, 1 for an e-mail or social account, 0 for
    // a guest.
    int getAccountType();
    std::string getNickName();
    UserProfile getUserProfile();
    IdentityLevel2* getIdentityLevel2();
    Identity* getIdentity();
    // The implementation by shared ownership, for services that keep it.
    lang::Ptr<Impl> getImpl() const;

    // The account type of a profile, as getAccountType.
    static int accountTypeOf(const UserProfile& profile);

private:
    lang::Ptr<Impl> m_impl;
};

// The social service of a login method: 2 to 6, 3 to 1, 4 to 5, 5 to 2;
// 0 for any other value.
int loginMethodToSocialService(int method);

}  // namespace qcs
