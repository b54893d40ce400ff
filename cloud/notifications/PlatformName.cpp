/*
 * Supplies one fixed platform name, the same on each call.
 */
#include "cloud/notifications/PlatformName.h"

namespace qcs {

std::string platformName() {
    return "Apple";
}

}  // namespace qcs
