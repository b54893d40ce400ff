#pragma once

#include <mutex>
#include <string>

#include "cloud/identity/IdentityLevel1.h"
#include "cloud/identity/TokenIdentity.h"
#include "cloud/identity/UserProfile.h"
#include "engine/lang/Ptr.h"

namespace qcs {

// The account level of the identity: the player's account above the device
// identity it holds. It keeps the account's profile (with a copy in the
// registry's "cloud" section under "CloudUserProfile_" + the cache id) and
// its refresh token (under getRefreshTokenKey), renews its tokens with the
// identity service's "refresh", and lets callers of token level 1 fall back
// to the device token when the account needs an interactive login.
//
// The held profile has a lock of its own: readers on any thread get copies,
// and a new profile replaces the old one in a single step.
class IdentityLevel2 : public TokenIdentity {
public:
    // deviceIdentity may be null (logout and getIdentityLevel1 accept that;
    // the login and the fall-back need it). Reads the cached profile; a cache
    // that no longer reads as a profile is ignored.
    explicit IdentityLevel2(const lang::Ptr<IdentityLevel1>& deviceIdentity);
    ~IdentityLevel2() override;

    static std::string serviceName();

    // The refresh-token login: holds the token mutex throughout.
    void login() override;
    // The base logout, the device's, and the stored refresh token and profile
    // cleared.
    void logout() override;
    // Level 1 answers with the device token when the account needs an
    // interactive login; level 0 lets that failure through.
    std::string getAccessToken(int level) override;
    // Forwarded to the device identity.
    std::string getServerAddress() override;
    std::string getDistributionChannel() override;
    std::string getClientId() override;
    bool isAvailable() override;
    // The device identity's answer; false without one.
    bool isServiceAvailable(const std::string& name) override;
    std::string getAccountId() override;
    // The base update, then the refresh token written to the registry.
    void updateTokens(const Tokens& tokens) override;

    // A copy of the held profile.
    virtual UserProfile getUserProfile();
    // Sends a changed profile ("model"), then holds the answer and fetches
    // its avatars.
    virtual void updateUserProfile(const UserProfile& profile);
    virtual void refreshUserProfile();
    virtual void setProfileCacheId(const std::string& id);
    virtual std::string getProfileCacheId();
    virtual std::string getRefreshTokenKey() = 0;
    virtual std::string readCachedUserProfile();
    virtual IdentityLevel1* getIdentityLevel1();
    // The login to run when no refresh token can be used.
    virtual void automaticLogin() = 0;
    // GET "profile/own" with accessToken: the answer is read first, and only
    // a readable profile is cached, held, and has its avatars fetched.
    virtual void fetchUserProfile(const std::string& accessToken);
    // Downloads the held profile's avatar images; a failure is logged and
    // never passes to the caller.
    virtual void fetchAvatarAssets();
    virtual void clearUserProfile();
    virtual Tokens refreshTokens(const std::string& refreshToken);

protected:
    // Holds profile and caches it as text (one step under the profile lock);
    // nothing when a logout overtook the running login.
    void setUserProfile(const UserProfile& profile, const std::string* cacheText);
    lang::Ptr<IdentityLevel1> deviceIdentity() const { return m_deviceIdentity; }

private:
    // Under m_profileMutex.
    void storeUserProfile(const UserProfile& profile, const std::string* cacheText);
    const lang::Ptr<IdentityLevel1> m_deviceIdentity;
    // Orders a login's registry write of its refresh token with a logout's
    // clearing of it; held for the write only, never across a request.
    std::mutex m_storeMutex;
    std::mutex m_profileMutex;
    std::string m_profileCacheId = "default";
    UserProfile m_profile;
};

}  // namespace qcs
