/*
 * Builds the form of a device login: the freshly signed client id and the fixed fields first, then
 * those optional ones that hold a value.
 */
#include "cloud/identity/DeviceLoginParameters.h"

#include "cloud/core/ClientSignature.h"

namespace qcs {

ParameterList buildDeviceLoginFields(const DeviceLoginParameters& p) {
    // Signature and salt belong together: both come from this one call and must go out in the same
    // form.
    const auto [signature, salt] = computeClientSignature(p.clientCredential, p.clientId);
    ParameterList fields{
        {"clientId", p.clientId},
        {"clientSignature", signature},
        {"clientSalt", salt},
        {"clientVersion", p.clientVersion},
        {"persistentGuid", p.deviceId},
        {"installationId", p.persistentGuestId},
        {"deviceType", p.hardwareModel},
        {"os", p.osName},
        {"osVersion", p.osVersion},
        {"sdkVersion", CLOUD_SDK_VERSION},
        {"tesselVersion", ENGINE_VERSION},
    };
    // Holds pointers into p, so empty values are skipped without copying any string.
    const std::pair<const char*, const std::string*> optional[] = {
        {"distributionChannel", &p.distributionChannel},
        {"locale", &p.locale},
        {"utcOffset", &p.utcOffset},
        {"definition", &p.definition},
        {"buildId", &p.buildId},
    };
    for (const auto& [name, value] : optional)
        if (!value->empty()) addParameter(fields, name, *value);
    return fields;
}

}  // namespace qcs
