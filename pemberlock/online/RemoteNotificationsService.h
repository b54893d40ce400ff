#pragma once

#include "pemberlock/online/CloudService.h"

// The push service; it works off one request per setNotificationsEnabled call.
class RemoteNotificationsService : public CloudService {
public:
    virtual void requestEnabled(bool /*enabled*/) {}
};
