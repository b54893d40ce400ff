#pragma once

#include <string>
#include <vector>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/VideoPlayerListener.h"
#include "engine/pf/VideoPlayerPlayListItem.h"

namespace pf {

class TSVideoPlayerDelegate;

// Full-screen playback of a play list over the game, with listeners, cue
// points, a close button and overlay buttons and pictures. Callers set the
// video or the list, call play and then show. Releasing the last reference
// closes the movie first. Main thread only; the host's main loop drives the
// movie's timers.
class VideoPlayer : public lang::Object {
public:
    class VideoPlayerImpl;

    // The flag is not used (callers pass 1).
    explicit VideoPlayer(int flag = 1);
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    static bool isSupported() { return true; }

    void addListener(VideoPlayerListener* listener);
    void removeListener(VideoPlayerListener* listener);
    // The list becomes this one item, with the player's own controls.
    void setVideo(const std::string& url, float startPosition);
    void setPlayList(const std::vector<VideoPlayerPlayListItem>& items);
    void setLoop(bool loop);
    // From the first item; whether one started.
    bool play();
    void show();
    void hide();
    // Hides the view and stops the movie; no end is reported.
    void close();
    void pause();
    void resume();
    bool isPaused();
    // Taken when the player view is next made.
    void setCloseButtonImages(const std::string& normal, const std::string& pressed);
    // False, adding nothing, when the id or the position is taken.
    bool addExtraButton(const std::string& id, const std::string& image, int position);
    void addExtraLayer(const std::string& image, float seconds, int position, const std::string& text,
                       const std::string& auxText, float auxValue);
    void setCuePoints(const std::vector<VideoPlayerListener::CuePoint>& points);
    void clearCuePoints();

    VideoPlayerImpl* getImpl() const { return impl.get(); }
    // The movie player view, null while there is none (tests and input).
    TSVideoPlayerDelegate* getDelegate() const;

private:
    lang::Ptr<VideoPlayerImpl> impl;
};

}  // namespace pf
