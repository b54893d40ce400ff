#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClipCursor.h"
#include "engine/audio/AudioConfiguration.h"
#include "engine/audio/AudioDeviceFactory.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioOutputStatistics.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/Thread.h"

namespace audio {

// An OpenAL output: its own device, context and source, a mixer, and while started a thread that
// keeps six PCM buffers queued on the source, refilling them from the mixer whenever at least two
// have played (and those of its streams, each on a source of its own). Each output makes its
// context current only on its own threads (ALC_EXT_thread_local_context), so two outputs never
// drive each other's sources.
class AudioOutputImpl : public lang::Object {
public:
    static constexpr int BUFFER_COUNT = 6;

    // Throws lang::Exception "Unsupported count of channels while creating AudioOutput" (bits per
    // sample, samples per second) for a configuration it does not take. A device that cannot be
    // opened is logged; such an output never starts. A null factory opens the default device.
    AudioOutputImpl(const AudioConfiguration& configuration, const lang::Ptr<AudioDeviceFactory>& factory);
    ~AudioOutputImpl() override;

    // Starts the source and the refill thread; true when started (also when it already was),
    // false when the output has no device.
    bool startOutput();
    // Stops and joins the thread and deletes the source and buffers; the mixer keeps its instances.
    void stopOutput();
    bool isStarted() const { return m_started.load(std::memory_order_acquire); }

    // The source's gain; applied at once when started, else at the next start.
    void setMasterVolume(float volume);
    // -1 until set or until the first start, then the source's maximum gain.
    float getMasterVolume() const { return m_gain; }

    AudioMixer& getMixer() { return m_mixer; }
    const AudioConfiguration& getConfiguration() const { return m_configuration; }
    int getBufferBytes() const { return m_bufferBytes; }
    ALenum getFormat() const { return m_format; }
    bool hasDevice() const { return m_context != nullptr; }
    AudioOutputStatistics getStatistics() const;
    // Sample frames mixed since the output was made; a clip read by the
    // mixer is read for the frames from this one on.
    int64_t getMixedFrames() const { return m_mixedFrames.load(std::memory_order_acquire); }
    // Sample frames the device has played of those, as the source said at
    // the last refill (so up to a refill period old); frames queued when the
    // output stopped count as played, for they never will be.
    int64_t getPlayedFrames() const { return m_playedFrames.load(std::memory_order_acquire); }

    // Frames of a stream read from its clip, and played by its source (as the source said at
    // the last refill); frames queued when it stopped count as played.
    struct StreamFrames {
        std::atomic<int64_t> read{0};
        std::atomic<int64_t> played{0};
    };
    // Plays clip, of the output's own channels, rate and 16 bits, on an OpenAL source of its own
    // rather than through the mixer, so that a pause stops it at once and keeps what it had
    // queued for its resume. Its gain is volume times its track's volume times the master
    // volume. Its id, or -1 (stopped output, another format, no source left). Main thread.
    int playStream(const lang::Ptr<AudioClip>& clip, float volume, int track);
    void pauseStream(int id, bool paused);
    void stopStream(int id);
    bool isStreamPlaying(int id);
    // Null for an unknown id.
    std::shared_ptr<const StreamFrames> getStreamFrames(int id);

    // The audio session's interruption listener: a beginning stops every output, an end starts
    // every output (also those stopped before the interruption).
    static void interruptionListenerCallback(void* userData, uint32_t state);
    // Outputs started in the process.
    static int getStartedCount();
    // A fortieth of a second of frames, rounded up to whole frames and then to a power of two.
    static int computeBufferBytes(const AudioConfiguration& configuration);

private:
    struct Stream {
        int id = 0;
        lang::Ptr<AudioClip> clip;
        lang::Ptr<AudioClipCursor> cursor;
        float volume = 1.0f;
        int track = 0;
        bool paused = false;
        bool ended = false;  // the clip read 0 bytes
        ALuint source = 0;
        ALuint buffers[BUFFER_COUNT] = {};
        float gain = -1.0f;
        int64_t queueStart = 0;
        int64_t unqueuedFrames = 0;
        std::shared_ptr<StreamFrames> frames = std::make_shared<StreamFrames>();
    };

    void threadFunc();
    void fillBuffer();
    void mixBlock();
    // With m_streamLock held and the context current.
    void openStream(Stream& stream);
    void closeStream(Stream& stream);
    void readStream(Stream& stream, ALuint buffer);
    void fillStream(Stream& stream);
    void updateStreamGain(Stream& stream);
    Stream* findStream(int id);

    AudioConfiguration m_configuration;
    AudioMixer m_mixer;
    lang::Ptr<lang::Thread> m_thread;
    lang::Mutex m_lock;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    ALuint m_buffers[BUFFER_COUNT] = {};
    ALuint m_source = 0;
    ALenum m_format = 0;
    std::atomic<float> m_gain{-1.0f};  // the refill thread reads it for the streams
    float m_minGain = 0.0f;
    float m_maxGain = 1.0f;
    int m_bufferBytes = 0;
    std::vector<uint8_t> m_pcm;
    std::atomic<bool> m_started{false};
    std::atomic<int64_t> m_refills{0};
    std::atomic<int32_t> m_restarts{0};
    std::atomic<int64_t> m_mixedFrames{0};
    std::atomic<int64_t> m_playedFrames{0};
    // The refill thread's: the mixed frame the queue started at and the frames taken off it since.
    int64_t m_queueStart = 0;
    int64_t m_unqueuedFrames = 0;
    // Streams; taken after m_lock. Clips are read with it held, so it is never taken while
    // holding a lock a clip's read takes.
    mutable std::mutex m_streamLock;
    std::vector<std::unique_ptr<Stream>> m_streams;
    std::vector<uint8_t> m_streamPcm;
    int m_nextStreamId = 1;
    std::atomic<int64_t> m_streamRefills{0};
};

}  // namespace audio
