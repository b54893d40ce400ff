/*
 * Passes each call on the player to an implementation object that the constructor makes and gives
 * a pointer back to the facade. The play list, the listeners and the overlays live in that object,
 * which is reference counted and so can survive the facade while a call on it still runs. The
 * destructor detaches it, which closes the movie and cuts the pointer back. A video or list has to
 * be set before play, which returns false for an empty list.
 */
#include "engine/pf/VideoPlayer.h"

#include "engine/pf/VideoPlayerImpl.h"

namespace pf {

VideoPlayer::VideoPlayer(int) : impl(new VideoPlayerImpl(this)) {}

VideoPlayer::~VideoPlayer() {
    // The implementation may outlive this facade while one of its calls
    // unwinds; detached, it starts and reports nothing more.
    impl->detach();
}

void VideoPlayer::addListener(VideoPlayerListener* listener) {
    impl->addListener(listener);
}

void VideoPlayer::removeListener(VideoPlayerListener* listener) {
    impl->removeListener(listener);
}

void VideoPlayer::setVideo(const std::string& url, float startPosition) {
    impl->setVideo(url, startPosition);
}

void VideoPlayer::setPlayList(const std::vector<VideoPlayerPlayListItem>& items) {
    impl->setPlayList(items);
}

void VideoPlayer::setLoop(bool loop) {
    impl->setLoop(loop);
}

bool VideoPlayer::play() {
    // Starting a video calls the listeners, and one of them may release this player; the local
    // reference keeps the implementation alive until its play has returned.
    lang::Ptr<VideoPlayerImpl> keep = impl;
    return keep->play();
}

void VideoPlayer::show() {
    impl->show();
}

void VideoPlayer::hide() {
    impl->hide();
}

void VideoPlayer::close() {
    impl->close();
}

void VideoPlayer::pause() {
    impl->pause();
}

void VideoPlayer::resume() {
    impl->resume();
}

bool VideoPlayer::isPaused() {
    return impl->isPaused();
}

void VideoPlayer::setCloseButtonImages(const std::string& normal, const std::string& pressed) {
    impl->setCloseButtonImages(normal, pressed);
}

bool VideoPlayer::addExtraButton(const std::string& id, const std::string& image, int position) {
    return impl->addExtraButton(id, image, position);
}

void VideoPlayer::addExtraLayer(const std::string& image, float seconds, int position, const std::string& text,
                                const std::string& auxText, float auxValue) {
    impl->addExtraLayer(image, seconds, position, text, auxText, auxValue);
}

void VideoPlayer::setCuePoints(const std::vector<VideoPlayerListener::CuePoint>& points) {
    impl->setCuePoints(points);
}

void VideoPlayer::clearCuePoints() {
    impl->clearCuePoints();
}

TSVideoPlayerDelegate* VideoPlayer::getDelegate() const {
    return impl->getDelegate();
}

}  // namespace pf
