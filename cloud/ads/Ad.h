#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "cloud/ads/AdRequester.h"
#include "cloud/ads/Renderer.h"
#include "cloud/ads/View.h"
#include "cloud/core/Timer.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"

namespace qcs::ads {

// The ads manager's record of one placement. A new record is all zero, empty
// and null. Main thread.
struct Ad {
    // The requester's last description; empty while a fetch runs.
    std::map<std::string, std::string> description;
    lang::Ptr<AdRequester> requester;
    lang::Ptr<View> view;
    // Subscriptions to the requester's two events: released with the record.
    lang::Ptr<lang::event::Link> stateLink;
    lang::Ptr<lang::event::Link> trackingLink;
    // Fires when the next ad may be fetched.
    Timer retryTimer;
    // Display time and banner rotation.
    Timer displayTimer;
    // From addPlacementWithGeometry; all 0 otherwise.
    int32_t x = 0, y = 0, width = 0, height = 0;
    // Set for placements the game draws; not owned.
    Renderer* renderer = nullptr;
    // The current ad was shown and hidden, or failed.
    bool consumed = false;
    // The retry timer fired, or a passback is due.
    bool retryDue = false;
    // A banner that comes and goes ("adDisplayIntervalSeconds" > 0).
    bool rotating = false;
    bool showRequested = false;
    // The next fetch asks for the passback ad.
    bool passback = false;
    // The description's "configCounter", 0 without.
    int32_t configCounter = 0;
    // Hides left before the passback ad is fetched.
    int32_t showsLeft = 0;
    // When the requester's last LOADED state was handled (ms).
    int64_t loadedAt = 0;
    // The held-back impression request of a rewarded ad.
    std::function<void()> pendingRewardTracking;
    // A reward result still waits for its tracking reply.
    bool rewardPending = false;
};

}  // namespace qcs::ads
