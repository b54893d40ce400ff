#pragma once

#include <functional>
#include <memory>

#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/Tokens.h"

namespace social {
class GetUserProfileResponse;
class HalvernSocialManager;
}  // namespace social

namespace qcs {

// Logs the account in with a social network account: makes sure the
// network is logged in, asks it for the player's profile and token, and
// trades them at the identity service ("external/auth", authenticated by
// the account's own session) for the account's tokens.
//
// The social manager is called and answers on the main thread; the
// exchange runs on a detached worker that holds the identity by shared
// ownership. Every failure ends in the completion with false and empty
// tokens; the completion runs once per login, on the main thread or on the
// exchange's worker.
class SocialNetworkLoginProvider {
public:
    using Completion = std::function<void(bool ok, const Tokens& tokens)>;

    class Impl;

    // Neither is owned; both outlive the provider (the identity owns it).
    SocialNetworkLoginProvider(HalvernIdentity::Impl* identity, social::HalvernSocialManager* socialManager);
    ~SocialNetworkLoginProvider();
    SocialNetworkLoginProvider(const SocialNetworkLoginProvider&) = delete;
    SocialNetworkLoginProvider& operator=(const SocialNetworkLoginProvider&) = delete;

    // Main thread: a login method of HalvernIdentity (2 to 5); returns at
    // once. Another method completes with false at once.
    void login(int method, const Completion& completion);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qcs
