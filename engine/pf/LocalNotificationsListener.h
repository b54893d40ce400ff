#pragma once

#include <string>

#include "engine/lang/Object.h"

namespace pf {

// Hears the event name of each local notification that reached the game.
class LocalNotificationsListener : public lang::Object {
public:
    virtual void onLocalNotificationReceived(const std::string& eventName) = 0;
};

}  // namespace pf
