#pragma once

#include "cloud/core/Identity.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

// Tells the ads service once per installation that the game was installed
// and started ("track/download"); once the service has taken it, the
// settings registry's "ads"/"conversionTracked" says so for every later run.
// A failed send is tried again at the next track().
class ConversionTracker {
public:
    enum TrackingState { IDLE = 0, SENDING = 1, DONE = 2 };

    // Starts the one send of this installation on a thread of its own, unless
    // one runs, has succeeded or is marked in the registry. Throws
    // qcs::CloudServiceException for a null identity. Main thread.
    static void track(const lang::Ptr<Identity>& identity);

    // Where this process stands. Main thread.
    static TrackingState getTrackingState();
    // Waits for a send that runs and forgets the state of this process (tests).
    static void reset();
};

}  // namespace qcs::ads
