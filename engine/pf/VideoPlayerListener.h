#pragma once

#include <string>
#include <vector>

#include "engine/pf/VideoPlayerPlayListItem.h"

namespace pf {

class VideoPlayer;

// What a user of the video player hears from it, on the main thread. Every
// callback has an empty default. A listener may add or remove listeners,
// itself included, and release the player from inside a callback; a
// listener removed during a round is not called later in it.
class VideoPlayerListener {
public:
    // A timed point in a video, reported once when playback passes it.
    struct CuePoint {
        std::string name;
        std::string value;
        float time = 0;  // seconds into the video
    };

    // End reasons of onVideoEnded.
    enum EndReason {
        END_PLAYED_TO_END = 0,
        END_USER_EXITED = 2,
        END_LOAD_FAILED = 4,  // no network, or not playable after the retry
        END_PLAYBACK_ERROR = 6,  // any other error, or the bundle file is missing
    };

    virtual ~VideoPlayerListener() = default;

    // The item is about to play.
    virtual void onVideoStarted(VideoPlayer*, const VideoPlayerPlayListItem&) {}
    // The item became playable and starts.
    virtual void onVideoLoaded(VideoPlayer*, const VideoPlayerPlayListItem&) {}
    virtual void onCloseButtonPressed(VideoPlayer*) {}
    // Position and duration in seconds.
    virtual void onVideoEnded(VideoPlayer*, const VideoPlayerPlayListItem&, int /*reason*/, float /*position*/,
                              float /*duration*/) {}
    virtual void onPlayListEnded(VideoPlayer*, const std::vector<VideoPlayerPlayListItem>&) {}
    virtual void onExtraButtonPressed(VideoPlayer*, const std::string& /*id*/) {}
    // The points passed since the last poll, in list order.
    virtual void onCuePointsReached(VideoPlayer*, const std::vector<CuePoint>&) {}
};

}  // namespace pf
