#include "cloud/core/DeviceTag.h"

#include <mutex>

#include "cloud/core/Crc32.h"
#include "cloud/core/DeviceId.h"

namespace qcs {

std::string getDeviceTag() {
    static std::once_flag once;
    static std::string* deviceId = nullptr;
    // Kept for good (never destroyed), as a worker may log during exit.
    std::call_once(once, [] { deviceId = new std::string(getDeviceId()); });
    return crcTag(*deviceId);
}

}  // namespace qcs
