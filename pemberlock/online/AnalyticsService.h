#pragma once

#include "pemberlock/online/CloudService.h"

// The cloud's analytics session, started and ended with the game's activation.
class AnalyticsService : public CloudService {
public:
    virtual void startSession() {}
    virtual void endSession() {}
};
