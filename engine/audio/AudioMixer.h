#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClipInstance.h"
#include "engine/audio/AudioConfiguration.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace audio {

// The software mixer of an output: up to eight tracks of playing clip instances summed in a
// 32-bit accumulator with fixed-point gains (12 fraction bits for 16-bit output, 8 for 8-bit)
// and saturated into the output's samples. Starting, stopping and adjusting happen on the main
// thread; mix16 and mix8 run on the output thread.
class AudioMixer : public lang::Object {
public:
    static constexpr int TRACK_COUNT = 8;

    AudioMixer();
    ~AudioMixer() override;

    // A new instance of clip on track; its id, or -1 when the mixer is disabled or the track is
    // at its limit. Throws lang::Exception "Track {0} out of bounds! Range [0-7]" for a bad track.
    int play(const lang::Ptr<AudioClip>& clip, float volume, bool loop, int track);
    // Unfinished instances on track, started and pending.
    int getPlayingCount(int track);
    bool isPlaying(const AudioClip* clip);
    bool isPlaying(int id);
    void stop(const AudioClip* clip);
    void stop(int id);
    void stopAll();
    // Sets the volume of every instance of clip.
    void setVolume(const AudioClip* clip, float volume);
    // Volume first, track second; the volume is clamped to 0..1.
    void setTrackVolume(float volume, int track);
    // The most unfinished instances the track takes; a negative limit means no limit.
    void setTrackLimit(int track, int limit);
    float getTrackVolume(int track);

    void enable();
    void disable();
    bool isEnabled() const { return m_running.load(std::memory_order_relaxed); }

    // Fills bytes bytes of 16-bit (or 8-bit) PCM of the configuration's channel count. Clips of
    // the other bit depth are converted, clips of another rate resampled to the configuration's;
    // clips of another depth, of more than two channels or of a rate more than 256 times the
    // output's (or less than a 256th) are finished with a warning. A clip whose read throws is
    // finished with an error logged.
    void mix16(const AudioConfiguration& configuration, void* out, int bytes);
    void mix8(const AudioConfiguration& configuration, void* out, int bytes);

    // The id the next successful play returns.
    int getNextId() const { return m_nextId; }

private:
    void checkTrack(int track) const;
    void updateInstances();
    // Sums every active instance into the accumulator for samples output samples of outBits.
    void accumulate(const AudioConfiguration& configuration, int samples, int outBits);

    lang::Mutex m_lock;
    std::atomic<float> m_trackVolume[TRACK_COUNT];
    std::atomic<uint32_t> m_trackLimit[TRACK_COUNT];
    std::vector<int16_t> m_readBuffer;
    // One resampled instance's block, 16-bit samples of its clip's channels.
    std::vector<int16_t> m_resampled;
    std::vector<int32_t> m_accumulator;
    std::vector<AudioClipInstance> m_active;
    std::vector<AudioClipInstance> m_pending;
    int32_t m_nextId = 0;
    std::atomic<bool> m_running{false};
};

}  // namespace audio
