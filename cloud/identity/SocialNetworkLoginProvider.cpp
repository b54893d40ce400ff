/*
 * Carries a login through a chain of callbacks: the network's login if needed, the profile
 * request, then a blocking exchange on a worker thread. Each step is a static function that
 * receives the identity, the completion and whatever else it needs as arguments, so no step after
 * the first depends on this object's members. A step that cannot go on reports failure and
 * returns, which ends the chain. The tokens are only handed to the completion; nothing here stores
 * them in the identity.
 */
#include "cloud/identity/SocialNetworkLoginProvider.h"

#include <exception>
#include <string>
#include <utility>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/JsonBody.h"
#include "cloud/identity/AccessResponse.h"
#include "cloud/identity/HalvernIdentityImpl.h"
#include "cloud/identity/IdentityRequest.h"
#include "cloud/identity/SocialNetwork.h"
#include "cloud/social/GetUserProfileResponse.h"
#include "cloud/social/HalvernSocialManager.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/Thread.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

// An empty completion is allowed and skipped; calling an empty std::function would throw
// std::bad_function_call.
void fail(const SocialNetworkLoginProvider::Completion& completion) {
    if (completion) completion(false, Tokens());
}

}  // namespace

class SocialNetworkLoginProvider::Impl {
public:
    Impl(HalvernIdentity::Impl* identity, social::HalvernSocialManager* socialManager)
        : m_identity(identity), m_socialManager(socialManager) {}

    void login(int method, const Completion& completion) {
        const int service = loginMethodToSocialService(method);
        // Service 0 marks a method without a network. Testing it here, before the manager is
        // touched, makes the failure immediate and covers a null manager too.
        if (service == 0 || !m_socialManager) {
            fail(completion);
            return;
        }
        const auto socialService = static_cast<social::SocialService>(service);
        // The service is configured before its login state is asked for, on every login.
        m_socialManager->configure({socialService});
        // The social manager may answer later (the player in the network's
        // own login): its callbacks keep the identity, and with it this
        // provider, alive.
        lang::Ptr<HalvernIdentity::Impl> identity(m_identity);
        // Copied to a local so that the callback below captures the pointer itself and not this
        // object.
        social::HalvernSocialManager* manager = m_socialManager;
        // A network that is already logged in skips straight to the profile, so the player sees no
        // second login.
        if (manager->isLoggedIn(socialService)) {
            requestProfile(identity, socialService, completion, manager);
            return;
        }
        manager->login(socialService, [identity, manager, socialService, completion](bool success, const std::string&) {
            if (!success) {
                fail(completion);
                return;
            }
            requestProfile(identity, socialService, completion, manager);
        });
    }

private:
    static void requestProfile(const lang::Ptr<HalvernIdentity::Impl>& identity, social::SocialService service,
                               const Completion& completion, social::HalvernSocialManager* manager) {
        // The callback owns a reference to the identity and a copy of the completion, because both
        // parameters are references that may be gone when the answer arrives.
        manager->getUserProfile(service, [identity, completion](const social::GetUserProfileResponse& response) {
            onUserProfile(identity, response, completion);
        });
    }

    static void onUserProfile(const lang::Ptr<HalvernIdentity::Impl>& identity,
                              const social::GetUserProfileResponse& response, const Completion& completion) {
        // Only a result of 1 continues; every other value ends the login before a thread is
        // started.
        if (response.result != 1) {
            fail(completion);
            return;
        }
        // Captures by value: the response is a reference from the callback, and the worker may
        // still read it after that callback has returned.
        auto body = [identity, response, completion] { requestExternalAuth(identity, response, completion); };
        // Creating the thread can throw. The completion then runs on the current thread, as no
        // worker exists to call it.
        try {
            // Detached: released at once, it holds what it needs by value.
            lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(body), false));
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "Social login: no worker for the exchange: %s", e.what());
            fail(completion);
        }
    }

    // Worker.
    static void requestExternalAuth(const lang::Ptr<HalvernIdentity::Impl>& identity,
                                    const social::GetUserProfileResponse& response, const Completion& completion) {
        // Declared outside the try so that the successful completion can run after it. An
        // exception thrown by the completion itself is therefore not caught here and cannot cause
        // a second call with false.
        Tokens tokens;
        try {
            // Request and parsing share one try, so a malformed answer fails the login just as a
            // refused request does.
            tokens = parseAccessResponse(exchange(identity.get(), response));
        } catch (const CloudServiceException& e) {
            lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "Social login: the exchange failed with %d", e.getErrorCode());
            fail(completion);
            return;
        } catch (const std::exception& e) {
            lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "Social login: the exchange failed: %s", e.what());
            fail(completion);
            return;
        }
        if (completion) completion(true, tokens);
    }

    // Builds the JSON body and posts it, blocking until the answer is in. The raw identity pointer
    // stays valid because the calling worker holds a counted reference.
    static std::string exchange(HalvernIdentity::Impl* identity, const social::GetUserProfileResponse& response) {
        util::JSON::ObjectType attributes;
        // Empty values are left out of externalAttributes; the object itself is sent even when it
        // has no members.
        if (!response.accessToken.empty()) attributes["accessToken"] = util::JSON(response.accessToken);
        if (!response.user.userId.empty()) attributes["userId"] = util::JSON(response.user.userId);
        if (!response.appId.empty()) attributes["clientId"] = util::JSON(response.appId);
        util::JSON::ObjectType body;
        // The service number is mapped back to a network and then to its name: 6 gives 4, which
        // gives "kakaotalk".
        body["provider"] = util::JSON(socialNetworkName(fromSocialService(response.service)));
        body["externalAttributes"] = util::JSON(attributes);
        IdentityRequest request("external/auth");
        request.setBody(JsonBody(util::JSON(body)));
        return AuthenticatedHttpClient().post(identity, request, IDENTITY_LEVEL_OWN, 0).body;
    }

    HalvernIdentity::Impl* const m_identity;
    social::HalvernSocialManager* const m_socialManager;
};

SocialNetworkLoginProvider::SocialNetworkLoginProvider(HalvernIdentity::Impl* identity,
                                                       social::HalvernSocialManager* socialManager)
    : m_impl(std::make_unique<Impl>(identity, socialManager)) {}

SocialNetworkLoginProvider::~SocialNetworkLoginProvider() = default;

void SocialNetworkLoginProvider::login(int method, const Completion& completion) {
    // The copy keeps the completion valid for the whole call, even if it runs before login returns
    // and destroys or replaces the function object the caller passed in.
    const Completion copy = completion;
    m_impl->login(method, copy);
}

}  // namespace qcs
