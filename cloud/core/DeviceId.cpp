/*
 * Reads the id through a platform object made for each call.
 */
#include "cloud/core/DeviceId.h"

#include "engine/pf/DeviceID.h"

namespace qcs {

std::string getDeviceId() {
    lang::Ptr<pf::DeviceID> device(new pf::DeviceID());
    return device->getDeviceID();
}

}  // namespace qcs
