#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// The platform's registration for push notifications. A registration that
// succeeds hands the device token to RemoteNotifications::dispatchDeviceToken
// (on the main thread).
class PushRegistration : public lang::Object {
public:
    virtual void registerForRemoteNotifications() = 0;
    virtual void unregisterForRemoteNotifications() = 0;

    // The registration in use; null restores the desktop one.
    static lang::Ptr<PushRegistration> get();
    static void set(lang::Ptr<PushRegistration> registration);
};

}  // namespace pf
