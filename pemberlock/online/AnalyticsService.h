#pragma once

#include "pemberlock/online/OfflineCloudService.h"

// The cloud's analytics session ("collector"), started and ended with the
// game's activation; not in this build yet: registered, never available.
class AnalyticsService : public OfflineCloudService {
public:
    AnalyticsService() : OfflineCloudService("collector") {}
    virtual void startSession() {}
    virtual void endSession() {}
};
