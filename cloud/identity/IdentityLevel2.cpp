#include "cloud/identity/IdentityLevel2.h"

#include <exception>
#include <map>
#include <vector>
#include <utility>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/CloudServiceQuilmLoginRequiredException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Request.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/identity/AccessResponse.h"
#include "cloud/identity/AvatarDownload.h"
#include "cloud/identity/IdentityRequest.h"
#include "cloud/identity/UserProfileReader.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

const std::string PROFILE_KEY_PREFIX = "CloudUserProfile_";

}  // namespace

IdentityLevel2::IdentityLevel2(const lang::Ptr<IdentityLevel1>& deviceIdentity) : m_deviceIdentity(deviceIdentity) {
    const std::string cached = readCachedUserProfile();
    if (cached.empty()) return;
    try {
        m_profile = parseUserProfile(cached);
    } catch (const std::exception& e) {
        // Last run's copy no longer reads: start without a profile rather
        // than fail; the next fetch replaces it.
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Ignoring unreadable cached user profile (%zu bytes): %s", cached.size(), e.what());
    }
}

IdentityLevel2::~IdentityLevel2() = default;

std::string IdentityLevel2::serviceName() {
    static const std::string name = "identityLevel2";
    return name;
}

std::string IdentityLevel2::getAccessToken(int level) {
    try {
        return TokenIdentity::getAccessToken(IDENTITY_LEVEL_OWN);
    } catch (const CloudServiceQuilmLoginRequiredException&) {
        if (level != IDENTITY_LEVEL_DEVICE_FALLBACK || !m_deviceIdentity) throw;
        return m_deviceIdentity->getAccessToken(IDENTITY_LEVEL_OWN);
    }
}

void IdentityLevel2::updateTokens(const Tokens& tokens) {
    RenewalLock lock(*this);
    // The overtaken check and the write under the lock a logout's clearing
    // takes after it counted: a login overtaken before its check stores
    // nothing, and a logout after it clears what the login wrote.
    std::lock_guard<std::mutex> store(m_storeMutex);
    TokenIdentity::updateTokens(tokens);
    CloudRegistry().write(getRefreshTokenKey(), getCurrentRefreshToken());
}

void IdentityLevel2::login() {
    RenewalLock lock(*this);
    if (!m_deviceIdentity) throw CloudServiceException("No device identity for the account login");
    TokenIdentity::updateTokens(Tokens(CloudRegistry().read(getRefreshTokenKey()), ""));
    m_deviceIdentity->getAccessToken(IDENTITY_LEVEL_OWN);
    const std::string refreshToken = getCurrentRefreshToken();
    if (!refreshToken.empty()) {
        try {
            const Tokens tokens = refreshTokens(refreshToken);
            if (!tokens.accessToken.empty()) fetchUserProfile(tokens.accessToken);
            updateTokens(tokens);
            return;
        } catch (const CloudServiceException& e) {
            if (e.getErrorCode() != 403) throw;
            CloudRegistry().write(getRefreshTokenKey(), "");
        }
    }
    automaticLogin();
}

Tokens IdentityLevel2::refreshTokens(const std::string& refreshToken) {
    IdentityLevel1* device = getIdentityLevel1();
    if (!device) throw CloudServiceException("No device identity for the token refresh");
    IdentityRequest request("refresh");
    request.setBody(FormDataBody({{"level1RefreshToken", device->getRefreshToken()}, {"refreshToken", refreshToken}}));
    const net::HttpResponse response = AuthenticatedHttpClient().post(device, request, IDENTITY_LEVEL_OWN, 0);
    return parseAccessResponse(response.body);
}

void IdentityLevel2::fetchUserProfile(const std::string& accessToken) {
    IdentityRequest request("profile/own");
    request.addHeader("X-Access-Token: " + accessToken);
    const Request sent = request.toRequest(this);
    // The token goes by hand here, so the authenticated client's rule is
    // checked here too.
    if (!mayCarryCredentials(sent.getUrl()))
        throw CloudServiceException("Failed to fetch user profile: the address is neither https nor loopback", -1);
    const net::HttpResponse response = HttpClient::instance()->get(sent);
    if (response.status != 200) throw CloudServiceException("Failed to fetch user profile", response.status);
    // Read first: an answer that is no profile is neither cached nor held.
    const UserProfile profile = parseUserProfile(response.body);
    setUserProfile(profile, &response.body);
    fetchAvatarAssets();
}

void IdentityLevel2::updateUserProfile(const UserProfile& profile) {
    IdentityRequest request("profile/own");
    request.setBody(FormDataBody({{"model", userProfileToJson(profile).toString(0)}}));
    const net::HttpResponse response = AuthenticatedHttpClient().post(this, request, IDENTITY_LEVEL_OWN, 0);
    // The answer replaces the held profile before its avatars are fetched,
    // so that the new profile carries the avatar paths.
    setUserProfile(parseUserProfile(response.body), nullptr);
    fetchAvatarAssets();
}

void IdentityLevel2::refreshUserProfile() {
    fetchUserProfile(getAccessToken(IDENTITY_LEVEL_OWN));
}

void IdentityLevel2::fetchAvatarAssets() {
    const std::vector<AvatarAsset> assets = getUserProfile().getAvatarAssets();
    if (assets.empty()) return;
    // No lock of the profile's across the downloads: readers keep reading.
    const std::map<int, std::string> paths = AvatarDownload::fetch(assets);
    std::lock_guard<std::mutex> lock(m_profileMutex);
    // Only a profile that still lists these pictures takes their paths.
    if (m_profile.getAvatarAssets() != assets) return;
    for (const auto& [dimension, path] : paths) m_profile.setAvatarPath(dimension, path);
}

void IdentityLevel2::setUserProfile(const UserProfile& profile, const std::string* cacheText) {
    std::lock_guard<std::mutex> lock(m_profileMutex);
    // Tested under the profile's lock, which a logout's clear takes after
    // it counted: a profile set before that is cleared, one after is not set.
    if (renewalOvertaken()) return;
    storeUserProfile(profile, cacheText);
}

void IdentityLevel2::storeUserProfile(const UserProfile& profile, const std::string* cacheText) {
    if (cacheText) CloudRegistry().write(PROFILE_KEY_PREFIX + m_profileCacheId, *cacheText);
    m_profile = profile;
}

UserProfile IdentityLevel2::getUserProfile() {
    std::lock_guard<std::mutex> lock(m_profileMutex);
    return m_profile;
}

void IdentityLevel2::setProfileCacheId(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_profileMutex);
    m_profileCacheId = id;
}

std::string IdentityLevel2::getProfileCacheId() {
    std::lock_guard<std::mutex> lock(m_profileMutex);
    return m_profileCacheId;
}

std::string IdentityLevel2::readCachedUserProfile() {
    return CloudRegistry().read(PROFILE_KEY_PREFIX + getProfileCacheId());
}

IdentityLevel1* IdentityLevel2::getIdentityLevel1() {
    return m_deviceIdentity.get();
}

void IdentityLevel2::clearUserProfile() {
    const std::string empty;
    std::lock_guard<std::mutex> lock(m_profileMutex);
    storeUserProfile(UserProfile(), &empty);
}

void IdentityLevel2::logout() {
    // No renewal lock: a login running now finds itself overtaken and
    // stores nothing, and the caller never waits for its requests.
    TokenIdentity::logout();
    if (m_deviceIdentity) m_deviceIdentity->logout();
    {
        // Ordered after the write of a login that passed its check before
        // this logout counted (updateTokens).
        std::lock_guard<std::mutex> store(m_storeMutex);
        CloudRegistry().write(getRefreshTokenKey(), "");
    }
    clearUserProfile();
}

std::string IdentityLevel2::getServerAddress() {
    return m_deviceIdentity ? m_deviceIdentity->getServerAddress() : std::string();
}

std::string IdentityLevel2::getDistributionChannel() {
    return m_deviceIdentity ? m_deviceIdentity->getDistributionChannel() : std::string();
}

std::string IdentityLevel2::getClientId() {
    return m_deviceIdentity ? m_deviceIdentity->getClientId() : std::string();
}

bool IdentityLevel2::isAvailable() {
    return m_deviceIdentity && m_deviceIdentity->isAvailable();
}

bool IdentityLevel2::isServiceAvailable(const std::string& name) {
    return m_deviceIdentity && m_deviceIdentity->isServiceAvailable(name);
}

std::string IdentityLevel2::getAccountId() {
    return getUserProfile().getAccountId();
}

}  // namespace qcs
