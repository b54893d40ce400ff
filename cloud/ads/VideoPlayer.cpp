/*
 * Wires a full-screen player controller to a delegate that knows this VideoPlayer, and forwards
 * the public calls to them. Impl owns both and fixes the order in which they are made and torn
 * down. Calls go down through the controller, and its reports come back through the delegate to
 * the listener.
 */
#include "cloud/ads/VideoPlayer.h"

#include <memory>

#include "cloud/ads/AdsVideoPlayerDelegate.h"
#include "cloud/ads/HVTVideoPlayerController.h"

namespace qcs::ads {

class VideoPlayer::Impl : public lang::Object {
public:
    explicit Impl(VideoPlayer* player)
        : delegate(std::make_unique<AdsVideoPlayerDelegate>(player)),
          controller(std::make_unique<HVTVideoPlayerController>(delegate.get())) {}
    ~Impl() override {
        // The controller was given a raw pointer to the delegate, so it is disconnected and
        // destroyed while the delegate still exists.
        controller->resetDelegate();
        controller.reset();
    }

    // Declared before controller because members are built in this order, and the controller's
    // constructor needs the delegate.
    std::unique_ptr<AdsVideoPlayerDelegate> delegate;
    std::unique_ptr<HVTVideoPlayerController> controller;
};

VideoPlayer::VideoPlayer() : impl(new Impl(this)) {}

// Defaulted here, where Impl is a complete type; the header only declares it.
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::setListener(Listener* listener) {
    impl->delegate->setListener(listener);
}

bool VideoPlayer::load(const std::string& urlOrPath) {
    return impl->controller->load(urlOrPath);
}

void VideoPlayer::loadEndCard(const std::string& content, const std::string& standard) {
    impl->controller->loadEndCard(content, standard);
}

void VideoPlayer::present() {
    impl->controller->present();
}

void VideoPlayer::dismiss() {
    impl->controller->dismiss();
}

void VideoPlayer::setMode(int mode, const std::string& properties) {
    impl->controller->setMode(mode, properties);
}

VastTable VideoPlayer::parseVast(const std::string& text) {
    return HVTVastParser(text).parse();
}

// The reference is good only as long as this player's Impl lives.
HVTVideoPlayerController& VideoPlayer::controller() const {
    return *impl->controller;
}

}  // namespace qcs::ads
