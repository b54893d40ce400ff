#pragma once

#include <string>

namespace standin {

// Told of a local notification that reaches the running game (main thread).
class LocalNotificationsListener {
public:
    virtual ~LocalNotificationsListener() = default;
    virtual void onLocalNotificationReceived(const std::string& eventName) = 0;
};

}  // namespace standin
