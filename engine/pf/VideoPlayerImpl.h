#pragma once

#include "engine/lang/Ptr.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/VideoPlayerImplBase.h"

namespace pf {

class TSVideoPlayerDelegate;

// The platform half of the video player: plays each item through the movie
// player view (TSVideoPlayerDelegate), made when first needed with the
// close-button images and the overlays known then.
class VideoPlayer::VideoPlayerImpl : public VideoPlayerImplBase {
public:
    explicit VideoPlayerImpl(VideoPlayer* player);
    ~VideoPlayerImpl() override;

    bool playMovie(const std::string& url, bool userControl, float startPosition) override;
    void show() override;
    void hide() override;
    void close() override;
    void pause() override;
    void resume() override;
    bool isPaused() override;

    TSVideoPlayerDelegate* getDelegate() const { return delegate.get(); }

private:
    void createDelegate();

    lang::Ptr<TSVideoPlayerDelegate> delegate;
};

}  // namespace pf
