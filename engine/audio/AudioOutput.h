#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioConfiguration.h"
#include "engine/audio/AudioDeviceFactory.h"
#include "engine/audio/AudioOutputImpl.h"
#include "engine/audio/AudioOutputStatistics.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace audio {

// Plays the sum of its playing clips through OpenAL on a thread of its own (AudioOutputImpl), and
// streams on sources of their own.
// Every operation is called on the main thread.
class AudioOutput : public lang::Object {
public:
    // Throws for a configuration an output does not take (AudioOutputImpl's texts).
    explicit AudioOutput(const AudioConfiguration& configuration);
    // The same on devices from factory (a loopback device, for example).
    AudioOutput(const AudioConfiguration& configuration, const lang::Ptr<AudioDeviceFactory>& factory);

    // True when started (also when it already was); false when the output has no device.
    bool startOutput() { return m_impl->startOutput(); }
    void stopOutput() { m_impl->stopOutput(); }
    bool isStarted() const { return m_impl->isStarted(); }

    // The id of a new instance of clip, or -1 (stopped output, track at its limit). Throws for a
    // track outside 0..7.
    int play(const lang::Ptr<AudioClip>& clip, float volume, bool loop, int track) {
        return m_impl->getMixer().play(clip, volume, loop, track);
    }
    void stop(const AudioClip* clip) { m_impl->getMixer().stop(clip); }
    void stop(int id) { m_impl->getMixer().stop(id); }
    bool isPlaying(const AudioClip* clip) { return m_impl->getMixer().isPlaying(clip); }
    bool isPlaying(int id) { return m_impl->getMixer().isPlaying(id); }
    void stopAll() { m_impl->getMixer().stopAll(); }
    void setVolume(const AudioClip* clip, float volume) { m_impl->getMixer().setVolume(clip, volume); }
    void setTrackVolume(float volume, int track) { m_impl->getMixer().setTrackVolume(volume, track); }
    float getTrackVolume(int track) { return m_impl->getMixer().getTrackVolume(track); }
    void setChannelCountLimit(int track, int limit) { m_impl->getMixer().setTrackLimit(track, limit); }
    void setMasterVolume(float volume) { m_impl->setMasterVolume(volume); }
    float getMasterVolume() const { return m_impl->getMasterVolume(); }

    // A clip on a source of its own, which pauses at once (AudioOutputImpl::playStream).
    int playStream(const lang::Ptr<AudioClip>& clip, float volume, int track) {
        return m_impl->playStream(clip, volume, track);
    }
    void pauseStream(int id, bool paused) { m_impl->pauseStream(id, paused); }
    void stopStream(int id) { m_impl->stopStream(id); }

    const AudioConfiguration& getConfiguration() const { return m_impl->getConfiguration(); }
    AudioOutputStatistics getStatistics() const { return m_impl->getStatistics(); }
    // Sample frames mixed, and played by the device (AudioOutputImpl).
    int64_t getMixedFrames() const { return m_impl->getMixedFrames(); }
    int64_t getPlayedFrames() const { return m_impl->getPlayedFrames(); }
    const lang::Ptr<AudioOutputImpl>& getImpl() const { return m_impl; }

private:
    lang::Ptr<AudioOutputImpl> m_impl;
};

}  // namespace audio
