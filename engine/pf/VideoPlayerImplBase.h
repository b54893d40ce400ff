#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/pf/VideoPlayerListener.h"
#include "engine/pf/VideoPlayerPlayListItem.h"

namespace pf {

class VideoPlayer;

// The platform-independent half of the video player: the play list and its
// order, the listeners, the cue points and the overlay lists. The platform
// half (VideoPlayer::VideoPlayerImpl) plays each item through the movie
// player view and reports back through the announce operations.
//
// Listeners are called in ascending address order, each with copies; the
// set may change during a round (a listener removed meanwhile is skipped),
// and the player may be released from inside a callback: once the facade is
// gone nothing more is reported or started. Main thread only.
class VideoPlayerImplBase : public lang::Object {
public:
    struct ExtraButtonInfo {
        std::string id;
        std::string image;
        int position = 0;  // 0 left, 1 centre, any other value right
    };
    struct ExtraLayerInfo {
        std::string image;
        std::string text;
        std::string auxText;
        int position = 0;  // 0 to 8, a 3 x 3 grid
        float seconds = 0;
        float auxValue = 0;
    };
    using CuePoint = VideoPlayerListener::CuePoint;

    explicit VideoPlayerImplBase(VideoPlayer* player);
    ~VideoPlayerImplBase() override;
    VideoPlayerImplBase(const VideoPlayerImplBase&) = delete;
    VideoPlayerImplBase& operator=(const VideoPlayerImplBase&) = delete;

    // The platform half.
    virtual bool playMovie(const std::string& url, bool userControl, float startPosition) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void close() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() { return false; }

    // From the first item; whether one started.
    virtual bool play();
    // False, adding nothing, when the id or the position is taken.
    virtual bool addExtraButton(const std::string& id, const std::string& image, int position);
    virtual void addExtraLayer(const std::string& image, float seconds, int position, const std::string& text,
                               const std::string& auxText, float auxValue);
    virtual void setCuePoints(const std::vector<CuePoint>& points) { cuePoints = points; }
    virtual void clearCuePoints() { cuePoints.clear(); }

    // Reports of the movie player view.
    virtual void announceStart();
    virtual void announceLoaded();
    // Every cue point at or before position, once.
    virtual void announcePlay(float position);
    // The current item stopped; the next one starts, or the list ends.
    virtual void announceEnd(int reason, float position, float duration);
    virtual void announcePlayListEnd();
    virtual void announceCloseButtonPressed();
    virtual void announceExtraButtonPressed(const std::string& id);

    virtual void setLoop(bool value) { loop = value; }
    virtual void addListener(VideoPlayerListener* listener);
    virtual void removeListener(VideoPlayerListener* listener);
    virtual void setVideo(const std::string& url, float startPosition);
    virtual void setPlayListItem(const VideoPlayerPlayListItem& item);
    virtual void setPlayList(const std::vector<VideoPlayerPlayListItem>& items);
    virtual bool isPlayListFinished() const;
    virtual bool playCurrent();

    void setCloseButtonImages(const std::string& normal, const std::string& pressed);
    const std::string& getCloseButtonImage() const { return closeButtonImage; }
    const std::string& getCloseButtonPressedImage() const { return closeButtonPressedImage; }
    const std::vector<ExtraButtonInfo>& getExtraButtons() const { return extraButtons; }
    const std::vector<ExtraLayerInfo>& getExtraLayers() const { return extraLayers; }
    const std::vector<CuePoint>& getCuePoints() const { return cuePoints; }
    const std::vector<VideoPlayerPlayListItem>& getPlayList() const { return playList; }
    int getCurrentIndex() const { return currentIndex; }
    bool getLoop() const { return loop; }

    // The facade is going: the movie closes and nothing more is reported.
    void detach();
    VideoPlayer* getPlayer() const { return player; }

protected:
    // Calls f with each listener of the set at the start of the round that
    // is still in it, while the facade lives.
    template <class F>
    void forEachListener(F&& f) {
        const std::vector<VideoPlayerListener*> snapshot(listeners.begin(), listeners.end());
        for (VideoPlayerListener* l : snapshot) {
            if (player == nullptr) return;
            if (listeners.count(l)) f(l);
        }
    }
    VideoPlayerPlayListItem currentItem() const;

    VideoPlayer* player;
    std::set<VideoPlayerListener*> listeners;
    std::vector<VideoPlayerPlayListItem> playList;
    int currentIndex = 0;
    bool loop = false;
    std::string closeButtonImage;
    std::string closeButtonPressedImage;
    std::vector<ExtraButtonInfo> extraButtons;
    std::vector<ExtraLayerInfo> extraLayers;
    std::vector<CuePoint> cuePoints;
    // The layers went to a movie; a new list drops them.
    bool layersPlayed = false;

private:
    void dropPlayedLayers();
};

}  // namespace pf
