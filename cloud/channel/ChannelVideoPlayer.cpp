/*
 * Passes the channel's commands to the engine's player and the engine's reports back to one
 * channel listener. The constructor registers this object with the engine player and the
 * destructor removes it, so reports flow only in between. On the way back the player and play-list
 * arguments are dropped, and each handler tests the listener, which setListener may clear at any
 * time.
 */
#include "cloud/channel/ChannelVideoPlayer.h"

#include "cloud/channel/ChannelVideoPlayerListener.h"
#include "engine/pf/VideoPlayer.h"

namespace channel {

ChannelVideoPlayer::ChannelVideoPlayer(const std::string& imagesPath, ChannelVideoPlayerListener* listener, bool flag)
    : m_player(new pf::VideoPlayer(flag ? 1 : 0)), m_imagesPath(imagesPath), m_listener(listener) {
    m_player->addListener(this);
    m_player->setCloseButtonImages(m_imagesPath + "/close.png", m_imagesPath + "/close_press.png");
}

ChannelVideoPlayer::~ChannelVideoPlayer() {
    // The engine player is reference-counted and may outlive this object, so the registration has
    // to be withdrawn here.
    m_player->removeListener(this);
}

void ChannelVideoPlayer::setVideo(const std::string& url, float startPosition) {
    m_player->setVideo(url, startPosition);
}

bool ChannelVideoPlayer::addExtraButton(const std::string& id, const std::string& image, int position) {
    // The image path goes through unchanged, unlike in addExtraLayer: the caller gives the whole
    // path.
    return m_player->addExtraButton(id, image, position);
}

void ChannelVideoPlayer::addExtraLayer(const std::string& image, float seconds, int position) {
    m_player->addExtraLayer(m_imagesPath + image, seconds, position, std::string(), std::string(), 0);
}

bool ChannelVideoPlayer::play() {
    return m_player->play();
}

void ChannelVideoPlayer::show() {
    m_player->show();
}

void ChannelVideoPlayer::hide() {
    m_player->hide();
}

void ChannelVideoPlayer::pause() {
    m_player->pause();
}

void ChannelVideoPlayer::resume() {
    m_player->resume();
}

void ChannelVideoPlayer::close() {
    m_player->close();
}

bool ChannelVideoPlayer::isPaused() {
    return m_player->isPaused();
}

void ChannelVideoPlayer::setCuePoints(const std::vector<CuePointInfo>& cuePoints) {
    std::vector<CuePoint> points;
    points.reserve(cuePoints.size());
    // The channel's type travels in the engine point's second field, which the view reads back as
    // value to tell quartile points from ad points. Times are seconds on both sides.
    for (const CuePointInfo& cue : cuePoints) points.push_back({cue.name, cue.type, cue.time});
    m_player->setCuePoints(points);
}

void ChannelVideoPlayer::clearCuePoints() {
    m_player->clearCuePoints();
}

void ChannelVideoPlayer::onVideoLoaded(pf::VideoPlayer*, const pf::VideoPlayerPlayListItem&) {
    if (m_listener) m_listener->onVideoLoaded();
}

void ChannelVideoPlayer::onCloseButtonPressed(pf::VideoPlayer*) {
    if (m_listener) m_listener->onCloseButtonPressed();
}

void ChannelVideoPlayer::onVideoEnded(pf::VideoPlayer*, const pf::VideoPlayerPlayListItem&, int reason, float position,
                                      float duration) {
    if (m_listener) m_listener->onVideoEnded(reason, position, duration);
}

void ChannelVideoPlayer::onPlayListEnded(pf::VideoPlayer*, const std::vector<pf::VideoPlayerPlayListItem>&) {
    if (m_listener) m_listener->onPlayListEnded();
}

void ChannelVideoPlayer::onExtraButtonPressed(pf::VideoPlayer*, const std::string& id) {
    // Presses of buttons with another id are dropped.
    if (m_listener && id == "share") m_listener->onShareButtonPressed();
}

void ChannelVideoPlayer::onCuePointsReached(pf::VideoPlayer*, const std::vector<CuePoint>& cuePoints) {
    // Each point passed counts (two quartiles can pass in one poll after a
    // stall); the listener may drop this player from inside a report, so
    // keep it and the points, and stop once no listener is left.
    lang::Ptr<ChannelVideoPlayer> self(this);
    const std::vector<CuePoint> passed = cuePoints;
    for (const CuePoint& cue : passed) {
        // The pointer is read anew for each point because a report can end in
        // setListener(nullptr), as the view's destructor does.
        if (!m_listener) return;
        m_listener->onCuePointReached(cue);
    }
}

}  // namespace channel
