#include "engine/pf/VideoPlayerImpl.h"

#include "engine/pf/video/TSVideoPlayerDelegate.h"

namespace pf {

VideoPlayer::VideoPlayerImpl::VideoPlayerImpl(VideoPlayer* p) : VideoPlayerImplBase(p) {}

VideoPlayer::VideoPlayerImpl::~VideoPlayerImpl() {
    close();
}

void VideoPlayer::VideoPlayerImpl::createDelegate() {
    delegate = new TSVideoPlayerDelegate(this);
    for (const ExtraButtonInfo& b : extraButtons) delegate->addExtraButtonWithIdentifier(b.id, b.image, b.position);
    for (const ExtraLayerInfo& l : extraLayers) delegate->addExtraLayer(l.image, l.text, l.position, l.seconds);
}

bool VideoPlayer::VideoPlayerImpl::playMovie(const std::string& url, bool userControl, float startPosition) {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    // No music library of the device to pause here.
    announceStart();
    if (player == nullptr) return false;
    if (!delegate) {
        createDelegate();
    } else {
        // A reused view shows this item's layers, not those of every item before.
        delegate->clearExtraLayers();
        for (const ExtraLayerInfo& l : extraLayers) delegate->addExtraLayer(l.image, l.text, l.position, l.seconds);
    }
    lang::Ptr<TSVideoPlayerDelegate> d = delegate;
    d->firstAttempt();
    d->playMovieAtURL(url, this, userControl, startPosition);
    return true;
}

void VideoPlayer::VideoPlayerImpl::show() {
    if (!delegate) createDelegate();
    lang::Ptr<TSVideoPlayerDelegate> d = delegate;
    d->showThePlayer();
}

void VideoPlayer::VideoPlayerImpl::hide() {
    if (delegate) delegate->hideThePlayer();
}

void VideoPlayer::VideoPlayerImpl::close() {
    if (!delegate) return;
    lang::Ptr<TSVideoPlayerDelegate> d = std::move(delegate);
    d->hideThePlayer();
    d->closePlayer();
    // It may still be on the stack reporting to us: it reports no more.
    d->detach();
}

void VideoPlayer::VideoPlayerImpl::pause() {
    if (delegate) delegate->pause();
}

void VideoPlayer::VideoPlayerImpl::resume() {
    if (delegate) delegate->resume();
}

bool VideoPlayer::VideoPlayerImpl::isPaused() {
    return delegate && delegate->isPaused();
}

}  // namespace pf
