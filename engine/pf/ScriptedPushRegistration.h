#pragma once

#include <string>
#include <vector>

#include "engine/pf/PushRegistration.h"

namespace pf {

// Records registrations; a test dispatches the token and payloads itself.
class ScriptedPushRegistration : public PushRegistration {
public:
    void registerForRemoteNotifications() override { calls.push_back("register"); }
    void unregisterForRemoteNotifications() override { calls.push_back("unregister"); }
    std::vector<std::string> calls;
};

}  // namespace pf
