#pragma once

#include <string>

namespace qcs {

// The device id the cloud knows this device by: the hashed identifier of
// the platform's device-id object, asked anew on every call.
std::string getDeviceId();

}  // namespace qcs
