#pragma once

namespace standin {

// The video player's callbacks; every one is empty unless overridden.
class VideoPlayerListener {
public:
    virtual ~VideoPlayerListener() = default;
    virtual void videoStarted() {}
    virtual void videoFinished() {}
    virtual void videoFailed() {}
    virtual void videoPaused() {}
    virtual void videoResumed() {}
    virtual void videoShown() {}
    virtual void videoHidden() {}
};

}  // namespace standin
