#pragma once

#include <string>

#include "cloud/core/Parameters.h"

namespace qcs {

// What a device login sends, gathered by the device identity.
struct DeviceLoginParameters {
    std::string serverAddress;   // makes the request's address; not sent
    std::string clientId;
    std::string clientVersion;
    std::string deviceId;        // qcs::getDeviceId
    std::string persistentGuestId;  // qcs::getAccountUUID
    std::string hardwareModel;
    std::string osName;
    std::string osVersion;
    std::string clientCredential;   // keys the signature; never sent, never logged
    std::string distributionChannel;
    std::string locale;
    std::string utcOffset;
    std::string definition;
    std::string buildId;
};

// The version numbers the device login reports for the cloud library and
// for the engine.
inline constexpr const char* CLOUD_SDK_VERSION = "1130400";
inline constexpr const char* ENGINE_VERSION = "66594";

// The device-login form, in this order: "clientId", "clientSignature" and
// "clientSalt" (a fresh salt and the signature of the client id under the
// credential, made now), "clientVersion", "persistentGuid" (the device id),
// "installationId" (the persistent guest id), "deviceType", "os",
// "osVersion", "sdkVersion", "tesselVersion"; then "distributionChannel",
// "locale", "utcOffset", "definition" and "buildId", each only when not empty.
ParameterList buildDeviceLoginFields(const DeviceLoginParameters& parameters);

}  // namespace qcs
