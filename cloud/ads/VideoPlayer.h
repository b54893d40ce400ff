#pragma once

#include <string>

#include "cloud/ads/HVTVastParser.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

class HVTVideoPlayerController;

// The video ad view's handle on the full-screen ad player: it owns the
// player and a delegate that turns the player's reports into calls of its
// listener, each with this player first. Main thread, except parseVast.
class VideoPlayer : public lang::Object {
public:
    class Listener {
    public:
        virtual void onVideoEnded(VideoPlayer* player, bool error, float percentCompleted) = 0;
        virtual void onVideoTrackEvent(VideoPlayer* player, const std::string& event) = 0;
        virtual void onCustomControlClicked(VideoPlayer* player, const std::string& control,
                                            float percentCompleted) = 0;
        virtual void onEndCardReady(VideoPlayer* player, bool success) = 0;
        virtual void onEndCardClick(VideoPlayer* player, const std::string& url) = 0;
        virtual void onEndCardTrackEvent(VideoPlayer* player, const std::string& type, const std::string& id) = 0;

    protected:
        ~Listener() = default;
    };

    class Impl;

    VideoPlayer();
    // Nothing more reaches the listener.
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    void setListener(Listener* listener);
    bool load(const std::string& urlOrPath);
    void loadEndCard(const std::string& content, const std::string& standard);
    void present();
    void dismiss();
    // Mode 2: the ad overlay with these properties (a JSON text).
    void setMode(int mode, const std::string& properties);

    // Reads one video ad document (any thread: it touches no player).
    static VastTable parseVast(const std::string& text);

    HVTVideoPlayerController& controller() const;

private:
    lang::Ptr<Impl> impl;
};

}  // namespace qcs::ads
