#pragma once

#include <string>

#include "cloud/core/ClientSignature.h"
#include "cloud/identity/QuilmDeviceIdentity.h"
#include "engine/lang/Ptr.h"
#include "testing/cloud/LocalCloud.h"

namespace localcloud {

// A real device identity for the tests of cloud services: the client's own
// device login against a local cloud that serves IdentityService (add it, or
// call addCloudServices, before start()), with the build's client secret.
// The first call that needs a token logs the device in; its tokens are
// "access" tokens of the cloud's TokenStore (subject: the device id, level
// 1), so every authenticated route accepts them, e.g.
//
//   cloud_test::AppDataFolder appData;   // the registry and device id live there
//   LocalCloud cloud;
//   cloud.addService(std::make_unique<IdentityService>());
//   cloud.start();
//   lang::Ptr<qcs::QuilmDeviceIdentity> identity = makeDeviceIdentity(cloud);
//   qcs::AuthenticatedHttpClient().get(identity.get(), request, 0);
//
// Header-only, since the local cloud itself never links the client: the
// test links qcs (or qcs_identity).
inline lang::Ptr<qcs::QuilmDeviceIdentity> makeDeviceIdentity(const LocalCloud& cloud,
                                                              const std::string& clientId = "app1") {
    return lang::Ptr<qcs::QuilmDeviceIdentity>(new qcs::QuilmDeviceIdentity(
        cloud.address(), clientId, "1.0", qcs::getClientCredential(), "en_US", "", "HD", "test-build"));
}

}  // namespace localcloud
