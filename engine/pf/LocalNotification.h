#pragma once

#include <map>
#include <string>

#include "engine/lang/Object.h"

namespace pf {

// One scheduled local notification, as the scheduler keeps it.
class LocalNotification : public lang::Object {
public:
    std::string id;                 // unique across runs (a UUID text)
    double fireDate = 0;            // seconds since 1970 (pf::WallClock)
    std::string timeZone;           // the device's time zone when it was made
    std::string alertBody;
    std::string alertAction;        // none: ""
    int applicationIconBadgeNumber = 0;
    std::string soundName;          // "default", or "" for silence
    std::map<std::string, std::string> userInfo;

    static constexpr const char* DEFAULT_SOUND = "default";
};

}  // namespace pf
