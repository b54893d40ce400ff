#pragma once

#include "engine/pf/VideoPlayerListener.h"

namespace channel {

// The channel video player's callbacks, narrowed from the platform
// player's; implemented by the channel view. Main thread only.
class ChannelVideoPlayerListener {
public:
    virtual ~ChannelVideoPlayerListener() = default;

    virtual void onVideoLoaded() = 0;
    virtual void onCloseButtonPressed() = 0;
    // reason as the platform player gives it (2 closed by the user, 4 failed
    // to load, ...); position and duration in seconds.
    virtual void onVideoEnded(int reason, float position, float duration) = 0;
    virtual void onPlayListEnded() = 0;
    // The overlay button "share" was pressed.
    virtual void onShareButtonPressed() = 0;
    virtual void onCuePointReached(const pf::VideoPlayerListener::CuePoint& cuePoint) = 0;
};

}  // namespace channel
