#pragma once

#include <string>

namespace pf {

// Hears the device's push token and every push payload.
class RemoteNotificationsListener {
public:
    // The payload as JSON text.
    virtual void onRemoteNotificationReceived(const std::string& payload) = 0;
    // The token as upper-case hex text.
    virtual void onDeviceTokenReceived(const std::string& token) = 0;

protected:
    ~RemoteNotificationsListener() = default;
};

}  // namespace pf
