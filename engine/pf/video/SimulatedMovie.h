#pragma once

#include <cstdint>
#include <string>

#include "engine/pf/video/MovieBackend.h"

namespace framework {
class MainLoop;
}

namespace pf {

// A movie without pictures, on the host's main-loop clock: it becomes
// playable after a scripted load time, plays for its duration (the position
// follows the clock while playing) and ends, or fails as scripted. Scripts
// are kept per play-list URL; other URLs get the default script.
class SimulatedMovie : public MovieBackend {
public:
    struct Script {
        // Seconds from prepareToPlay until playable; below 0: never.
        double loadSeconds = 0.1;
        double duration = 1.0;
        // When loading ends, fail with loadError instead of becoming playable.
        bool failToLoad = false;
        Error loadError;
        // Fail with playError at this position (seconds); below 0: never.
        double failAt = -1;
        Error playError;
    };

    explicit SimulatedMovie(const std::string& url);
    ~SimulatedMovie() override;

    static void setScript(const std::string& url, const Script& script);
    static void setDefaultScript(const Script& script);
    // Forgets every script and count; the default script is as built.
    static void reset();
    static Script getScript(const std::string& url);
    // How many movies of that URL were prepared since the last reset.
    static int getPrepareCount(const std::string& url);

    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    int getLoadState() const override { return m_loadState; }
    int getPlaybackState() const override { return m_playbackState; }
    double getCurrentPlaybackTime() const override;
    void setCurrentPlaybackTime(double seconds) override;
    double getDuration() const override { return m_loaded ? m_script.duration : 0.0; }

    // The viewer leaves through the movie's own controls.
    void userExit();
    // The network slows down: stalled until resumeLoading.
    void stall();
    void resumeLoading();

    const std::string& getURL() const { return m_url; }

private:
    void loaded();
    void scheduleEvents();
    void cancelEvents();
    void freeze();
    void setPlaybackState(int state);
    void finish(int reason, const Error* error);

    framework::MainLoop* m_loop;
    std::string m_url;
    Script m_script;
    bool m_preparing = false;
    bool m_loaded = false;
    int m_loadState = LOAD_STATE_UNKNOWN;
    int m_playbackState = PLAYBACK_STOPPED;
    double m_position = 0;        // seconds, at m_since while playing
    uint64_t m_since = 0;         // loop micros when playing began
    uint64_t m_loadTimer = 0;
    uint64_t m_endTimer = 0;
    uint64_t m_failTimer = 0;
};

}  // namespace pf
