#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace pf {

// One movie of the movie player view: loads, plays, pauses, reports its
// load state, playback state and end to its observer. On Linux the default
// is the simulated movie (SimulatedMovie); a decoder would be another.
// Main thread only.
class MovieBackend : public lang::Object {
public:
    // Bits of getLoadState.
    enum LoadState {
        LOAD_STATE_UNKNOWN = 0,
        LOAD_STATE_PLAYABLE = 1,
        LOAD_STATE_PLAYTHROUGH_OK = 2,
        LOAD_STATE_STALLED = 4,
    };
    enum PlaybackState {
        PLAYBACK_STOPPED = 0,
        PLAYBACK_PLAYING = 1,
        PLAYBACK_PAUSED = 2,
        PLAYBACK_INTERRUPTED = 3,
        PLAYBACK_SEEKING_FORWARD = 4,
        PLAYBACK_SEEKING_BACKWARD = 5,
    };
    enum FinishReason {
        FINISH_PLAYBACK_ENDED = 0,
        FINISH_PLAYBACK_ERROR = 1,
        FINISH_USER_EXITED = 2,
    };
    enum ControlStyle {
        CONTROL_STYLE_NONE = 0,
        CONTROL_STYLE_EMBEDDED = 1,
        CONTROL_STYLE_FULLSCREEN = 2,
    };
    struct Error {
        std::string domain;
        int code = 0;
    };
    static const char* const MEDIA_PLAYER_ERROR_DOMAIN;  // "MediaPlayerErrorDomain"
    static constexpr int ERROR_NOT_CONNECTED = -1009;

    class Observer {
    public:
        virtual void movieLoadStateChanged(MovieBackend* movie) = 0;
        virtual void moviePlaybackStateChanged(MovieBackend* movie) = 0;
        // error is null unless the reason is FINISH_PLAYBACK_ERROR with one.
        virtual void moviePlaybackDidFinish(MovieBackend* movie, int reason, const Error* error) = 0;

    protected:
        ~Observer() = default;
    };

    MovieBackend() = default;
    ~MovieBackend() override = default;
    MovieBackend(const MovieBackend&) = delete;
    MovieBackend& operator=(const MovieBackend&) = delete;

    // Null stops every report.
    void setObserver(Observer* observer) { m_observer = observer; }
    Observer* getObserver() const { return m_observer; }

    virtual void prepareToPlay() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual int getLoadState() const = 0;
    virtual int getPlaybackState() const = 0;
    // Seconds.
    virtual double getCurrentPlaybackTime() const = 0;
    virtual void setCurrentPlaybackTime(double seconds) = 0;
    virtual void setInitialPlaybackTime(double seconds) { m_initialPlaybackTime = seconds; }
    double getInitialPlaybackTime() const { return m_initialPlaybackTime; }
    // 0 until known.
    virtual double getDuration() const = 0;

    // The picture due now, for the view that draws the movie; false while
    // there is none (the simulated movie has none). serial changes with
    // every new picture; the pixels stay valid until the next main-thread
    // call of the movie.
    struct Picture {
        const uint8_t* rgba = nullptr;
        int width = 0, height = 0;
        uint64_t serial = 0;
        double time = 0;  // its presentation time, seconds
    };
    virtual bool currentPicture(Picture&) const { return false; }
    // The size of its pictures once the stream says it (before the first
    // picture), so that a view can make their texture ahead; false before.
    virtual bool pictureSize(int& width, int& height) const {
        (void)width;
        (void)height;
        return false;
    }

    void setControlStyle(int style) { m_controlStyle = style; }
    int getControlStyle() const { return m_controlStyle; }
    void setFullscreen(bool fullscreen) { m_fullscreen = fullscreen; }
    bool isFullscreen() const { return m_fullscreen; }

    // Where movies come from: url is the play-list item's, filePath the
    // found bundle file's full path ("" for other URLs). Null restores the
    // default, the simulated movie.
    using Factory = std::function<lang::Ptr<MovieBackend>(const std::string& url, const std::string& filePath)>;
    static void setFactory(Factory factory);
    static lang::Ptr<MovieBackend> create(const std::string& url, const std::string& filePath);

private:
    Observer* m_observer = nullptr;
    double m_initialPlaybackTime = 0;
    int m_controlStyle = CONTROL_STYLE_FULLSCREEN;
    bool m_fullscreen = false;
};

}  // namespace pf
