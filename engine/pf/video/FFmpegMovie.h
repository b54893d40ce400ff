#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioOutput.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/video/MovieBackend.h"
#include "engine/pf/video/VideoDecoder.h"

namespace framework {
class MainLoop;
}

namespace pf {

// A movie decoded by FFmpeg on a worker thread: a file or an http(s)
// address (read through our HTTP client with range requests, ahead of the
// decoder on a reader of the source's own). The worker
// keeps a few pictures and about a second of sound ahead (pictures that come
// faster than they can be shown are dropped); the sound plays on a source of
// its own of the audio output (a pause silences it at once, and it goes on
// from there) and is the clock the pictures follow
// (without an output or sound, or once the sound is over while pictures
// remain, the loop's clock is). Load, playback state
// and end reach the observer from a 10 ms poll on the host's main loop.
// Errors: a network failure is MEDIA_PLAYER_ERROR_DOMAIN, ERROR_NOT_CONNECTED;
// bytes that are no playable video ERROR_NOT_PLAYABLE. Released mid-load or
// mid-play, it cancels the worker, which ends within the HTTP client's
// cancel time; nothing it left touches the movie.
class FFmpegMovie : public MovieBackend {
public:
    static constexpr int ERROR_NOT_PLAYABLE = 1;
    static constexpr int PICTURES_AHEAD = 4;

    // source: an http(s) address or a file's path (a "file:" URL with a path too).
    explicit FFmpegMovie(const std::string& source);
    ~FFmpegMovie() override;

    // The output movies play their sound on (the game's); null: no sound.
    static void setAudioOutput(audio::AudioOutput* output, int track = 0);
    // Or asked at each movie's start (the game makes its output late); null clears it.
    static void setAudioOutputSource(std::function<audio::AudioOutput*()> source);
    // Makes it the movie of every player (MovieBackend's factory).
    static void install();
    static void uninstall();
    // Workers (detached) that have not ended yet, of every movie of the process.
    static int runningWorkers();

    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    int getLoadState() const override { return m_loadState; }
    int getPlaybackState() const override { return m_playbackState; }
    double getCurrentPlaybackTime() const override;
    void setCurrentPlaybackTime(double seconds) override;
    double getDuration() const override { return m_duration; }
    bool currentPicture(Picture& picture) const override;
    bool pictureSize(int& width, int& height) const override;

    // After loading.
    const VideoDecoder::Info& getInfo() const { return m_info; }
    bool playsSound() const { return m_soundId >= 0; }
    // Times the pictures ran out while playing (the load state went STALLED).
    int stallCount() const { return m_stalls; }
    // Pictures decoded and never shown: a later one was due as well.
    int64_t droppedPictures() const;
    // The worker holds all it may ahead of the clock and waits (or has
    // ended): what the next tick shows is decided.
    bool workerIdle() const;
    // Sound frames decoded and not yet taken by the output; complete once the
    // worker has decoded to the end (no more come). Whoever drives the output
    // by hand (a loopback device) renders no faster than this, or the mix
    // takes silence where the sound was merely late.
    int64_t soundFramesAhead(bool& complete) const;

    struct Pipe;

private:
    void tick();
    void loaded();
    void fail(const VideoError& error);
    void setPlaybackState(int state);
    double clock() const;
    void startSound();
    void stopSound();
    void release();

    framework::MainLoop* m_loop;
    std::string m_source;
    std::shared_ptr<Pipe> m_pipe;
    uint64_t m_tick = 0;
    bool m_started = false;
    bool m_loaded = false;
    bool m_finished = false;
    int m_loadState = LOAD_STATE_UNKNOWN;
    int m_playbackState = PLAYBACK_STOPPED;
    double m_duration = 0;
    VideoDecoder::Info m_info;
    // The loop's clock: position at m_since while playing.
    double m_position = 0;
    uint64_t m_since = 0;
    bool m_wallClock = true;
    int m_soundId = -1;
    bool m_soundStream = false;  // m_soundId is a stream of the output's, not a mixer's instance
    lang::Ptr<lang::Object> m_clip;
    lang::Ptr<audio::AudioOutput> m_output;
    VideoDecoder::Picture m_picture;
    uint64_t m_serial = 0;
    bool m_showNext = false;
    int m_starvedTicks = 0;
    int m_stalls = 0;
};

}  // namespace pf
