/*
 * Logs this installation in without a player account. collectParameters joins the configured
 * values with the device's current ones; login sends them and stores the tokens that come back,
 * while getDeviceCredentials turns the same set into form fields for another request to carry.
 * Both therefore describe the device in the same way.
 */
#include "cloud/identity/QuilmDeviceIdentity.h"

#include "cloud/core/DeviceId.h"
#include "cloud/core/ValueFunctions.h"
#include "cloud/identity/AccountUUID.h"
#include "cloud/identity/LoginLevel1.h"
#include "engine/lang/MutexLock.h"
#include "engine/pf/DeviceInfo.h"

namespace qcs {

QuilmDeviceIdentity::QuilmDeviceIdentity(const std::string& serverUrl, const std::string& clientId,
                                         const std::string& clientVersion, const std::string& clientSecret,
                                         const std::string& locale, const std::string& distributionChannel,
                                         const std::string& definition, const std::string& buildId)
    : IdentityLevel1(serverUrl, clientId, clientVersion, clientSecret, distributionChannel),
      m_locale(locale),
      m_definition(definition),
      m_buildId(buildId) {}

// Gathered anew on each call, so a changed system version or UTC offset shows in the next login,
// while locale, definition and build id stay as constructed.
DeviceLoginParameters QuilmDeviceIdentity::collectParameters() const {
    lang::Ptr<pf::DeviceInfo> device(new pf::DeviceInfo());
    DeviceLoginParameters p;
    p.serverAddress = serverUrl();
    p.clientId = clientId();
    p.clientVersion = getClientVersion();
    p.deviceId = getDeviceId();
    p.persistentGuestId = getAccountUUID();
    p.hardwareModel = device->getModel();
    p.osName = device->getOSName();
    p.osVersion = device->getOSVersion();
    p.clientCredential = clientSecret();
    p.distributionChannel = distributionChannel();
    p.locale = m_locale;
    p.utcOffset = getUtcOffset();
    p.definition = m_definition;
    p.buildId = m_buildId;
    return p;
}

void QuilmDeviceIdentity::login() {
    // Held across both the request and the store, so a login on another thread waits until this
    // one has finished.
    RenewalLock lock(*this);
    // If this throws, updateTokens is not reached and the earlier tokens stay in place.
    const Tokens tokens = loginLevel1(collectParameters());
    updateTokens(tokens);
}

ParameterList QuilmDeviceIdentity::getDeviceCredentials() const {
    return buildDeviceLoginFields(collectParameters());
}

}  // namespace qcs
