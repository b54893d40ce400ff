#pragma once

#include <string>
#include <vector>

#include "cloud/channel/CuePointInfo.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/VideoPlayerListener.h"

namespace pf {
class VideoPlayer;
}

namespace channel {

class ChannelVideoPlayerListener;

// The channel's layer over the engine's video player: the channel's
// close-button images, overlay images under the channel's image folder, the
// channel's cue points, and the player's callbacks narrowed for the channel
// view. Every cue point passed reaches the listener, in order. Main thread
// only.
class ChannelVideoPlayer : public lang::Object, public pf::VideoPlayerListener {
public:
    // imagesPath: the channel's image folder, without a trailing "/".
    // listener: not owned; null drops every callback. flag: the platform
    // player's.
    ChannelVideoPlayer(const std::string& imagesPath, ChannelVideoPlayerListener* listener, bool flag);
    ~ChannelVideoPlayer() override;
    ChannelVideoPlayer(const ChannelVideoPlayer&) = delete;
    ChannelVideoPlayer& operator=(const ChannelVideoPlayer&) = delete;

    // Null drops every callback from now on.
    void setListener(ChannelVideoPlayerListener* listener) { m_listener = listener; }
    // The play list becomes this one video.
    virtual void setVideo(const std::string& url, float startPosition);
    virtual bool addExtraButton(const std::string& id, const std::string& image, int position);
    // image is appended to the images folder as it is (the view's names
    // begin with "/").
    virtual void addExtraLayer(const std::string& image, float seconds, int position);
    virtual bool play();
    virtual void show();
    virtual void hide();
    virtual void pause();
    virtual void resume();
    virtual void close();
    virtual bool isPaused();
    virtual void setCuePoints(const std::vector<CuePointInfo>& cuePoints);
    virtual void clearCuePoints();

    void onVideoLoaded(pf::VideoPlayer* player, const pf::VideoPlayerPlayListItem& item) override;
    void onCloseButtonPressed(pf::VideoPlayer* player) override;
    void onVideoEnded(pf::VideoPlayer* player, const pf::VideoPlayerPlayListItem& item, int reason, float position,
                      float duration) override;
    void onPlayListEnded(pf::VideoPlayer* player, const std::vector<pf::VideoPlayerPlayListItem>& items) override;
    void onExtraButtonPressed(pf::VideoPlayer* player, const std::string& id) override;
    void onCuePointsReached(pf::VideoPlayer* player, const std::vector<CuePoint>& cuePoints) override;

    pf::VideoPlayer* getPlayer() const { return m_player.get(); }

private:
    lang::Ptr<pf::VideoPlayer> m_player;
    std::string m_imagesPath;
    ChannelVideoPlayerListener* m_listener;
};

}  // namespace channel
