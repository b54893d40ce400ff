#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cloud/social/BaseSocialService.h"

namespace social {

// What the service manager knows of a kind of service before it has one:
// its class operations.
struct SocialServiceClass {
    // Whether the service can work in this build and on this device.
    std::function<bool()> isAvailable;
    // Its registry name.
    std::function<std::string()> serviceName;
    // A new service; may give null (one that cannot start after all).
    std::function<std::shared_ptr<BaseSocialService>()> create;
};

}  // namespace social
