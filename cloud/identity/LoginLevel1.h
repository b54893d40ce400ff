#pragma once

#include "cloud/identity/DeviceLoginParameters.h"
#include "cloud/identity/Tokens.h"

namespace qcs {

// The device login: POSTs the device-login form (buildDeviceLoginFields,
// with a fresh salt) to serverAddress + "/identity/2.0/access" through the
// plain cloud HTTP client and reads the answer (parseAccessResponse).
// Throws qcs::CloudServiceException: "Login level 1 failure: N" with N the
// status as code for any status but 200; the client's "HTTP Exception: ..."
// for a transport failure; the reader's failures (code -1). An address that
// is neither https nor loopback is refused before anything is sent, since
// the answer carries the tokens.
Tokens loginLevel1(const DeviceLoginParameters& parameters);

}  // namespace qcs
