/*
 * Mixes clips into PCM blocks and keeps OpenAL sources fed with them, one source for the mixer's
 * sum and one for each open stream. startOutput creates the sources, fills their first buffers and
 * launches threadFunc, which polls fillBuffer until stopOutput clears m_started and joins it. The
 * mixer's sound passes through mixBlock and m_pcm, while streams go around the mixer through
 * readStream and m_streamPcm. Frame counters carry on across a stop and restart instead of
 * returning to zero. Locks are taken in the order outputs' set, m_lock, m_streamLock.
 */
#include "engine/audio/AudioOutputImpl.h"

#include <algorithm>
#include <exception>
#include <set>

#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include "engine/audio/AudioSession.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"

namespace audio {

namespace {

// The process-wide state: every live output, the count of started ones, and whether the audio
// session was initialised. The set's mutex is taken before any output's own lock.
struct Outputs {
    lang::Mutex lock;
    std::set<AudioOutputImpl*> live;
    bool sessionInitialized = false;
};

Outputs& outputs() {
    static Outputs* o = new Outputs();  // never destroyed: outputs may outlive static destruction
    return *o;
}

// Shared by all outputs, so that stopOutput can tell when the last one has stopped and the audio
// session may be deactivated.
std::atomic<int> g_started{0};

// Makes a context current on this thread for a scope, restoring the thread's previous one.
class ThreadContext {
public:
    explicit ThreadContext(ALCcontext* context) : m_previous(alcGetThreadContext()) { alcSetThreadContext(context); }
    ~ThreadContext() { alcSetThreadContext(m_previous); }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

private:
    ALCcontext* m_previous;
};

// Takes whatever is not mono as stereo and whatever is not 8 bits as 16, so the constructor calls
// checkConfiguration before it.
ALenum formatOf(const AudioConfiguration& c) {
    if (c.channels == 1) return c.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return c.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

}  // namespace

// For 44100 Hz 16-bit stereo a frame is 4 bytes and a fortieth of a second 4410 bytes, raised to
// 4412 for whole frames and then to 8192. That is 2048 frames or about 46 ms a buffer, so six
// buffers hold about 279 ms.
int AudioOutputImpl::computeBufferBytes(const AudioConfiguration& c) {
    const int frame = c.channels * c.bitsPerSample / 8;
    int bytes = frame * c.samplesPerSecond / 40;
    if (bytes % frame) bytes += frame - bytes % frame;
    int power = 1;
    while (power < bytes) power <<= 1;
    return power;
}

int AudioOutputImpl::getStartedCount() {
    return g_started.load();
}

AudioOutputImpl::AudioOutputImpl(const AudioConfiguration& configuration,
                                 const lang::Ptr<AudioDeviceFactory>& factory)
    : m_configuration(configuration) {
    // Throws before a device is opened; the destructor does not run for a constructor that throws,
    // so nothing may need releasing yet.
    checkConfiguration(configuration, "AudioOutput");
    Outputs& all = outputs();
    {
        lang::MutexLock guard(all.lock);
        // A failed initialisation leaves the flag false, and the next output constructed tries
        // again.
        if (!all.sessionInitialized &&
            AudioSession::initialize(&AudioOutputImpl::interruptionListenerCallback, nullptr) == 0)
            all.sessionInitialized = true;
    }
    lang::Ptr<AudioDeviceFactory> devices = factory ? factory : lang::Ptr<AudioDeviceFactory>(new AudioDeviceFactory());
    m_device = devices->openDevice(configuration);
    if (m_device) {
        std::vector<ALCint> attributes = devices->getContextAttributes(configuration);
        m_context = alcCreateContext(m_device, attributes.empty() ? nullptr : attributes.data());
    }
    if (!m_context)
        lang::log::write("Audio", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "AudioOutput: no OpenAL %s could be opened; this output stays silent",
                         m_device ? "context" : "device");
    m_format = formatOf(configuration);
    m_bufferBytes = computeBufferBytes(configuration);
    m_pcm.assign(size_t(m_bufferBytes), 0);
    // Joins the set last, because an interruption's end may call startOutput on any member from
    // then on and needs the context, format and buffer size in place.
    lang::MutexLock guard(all.lock);
    all.live.insert(this);
}

AudioOutputImpl::~AudioOutputImpl() {
    // Out of the set first, so that an interruption's end cannot start it again meanwhile.
    {
        Outputs& all = outputs();
        lang::MutexLock guard(all.lock);
        all.live.erase(this);
    }
    // Has to come before the context is destroyed, since it joins the thread using that context
    // and deletes the source and buffers in it.
    stopOutput();
    if (m_context) alcDestroyContext(m_context);
    if (m_device) alcCloseDevice(m_device);
}

// Fills m_pcm with the mixer's next block and counts its frames, silent ones included. startOutput
// calls it before the refill thread exists and fillBuffer on that thread afterwards, so m_pcm
// needs no lock.
void AudioOutputImpl::mixBlock() {
    if (m_configuration.bitsPerSample == 8)
        m_mixer.mix8(m_configuration, m_pcm.data(), m_bufferBytes);
    else
        m_mixer.mix16(m_configuration, m_pcm.data(), m_bufferBytes);
    m_mixedFrames.fetch_add(m_bufferBytes / m_configuration.getBlockAlign(), std::memory_order_acq_rel);
}

bool AudioOutputImpl::startOutput() {
    lang::MutexLock guard(m_lock);
    if (m_started.load()) return true;
    if (!m_context) return false;
    // Set before the thread is made, because threadFunc leaves its loop as soon as it reads false.
    m_started.store(true, std::memory_order_release);
    ++g_started;
    m_mixer.enable();
    AudioSession::setCategoryAmbient();
    AudioSession::setActive(true);

    ThreadContext current(m_context);
    alcProcessContext(m_context);
    alGetError();
    alGenBuffers(BUFFER_COUNT, m_buffers);
    alGenSources(1, &m_source);
    alGetSourcef(m_source, AL_MIN_GAIN, &m_minGain);
    alGetSourcef(m_source, AL_MAX_GAIN, &m_maxGain);
    if (m_gain == -1.0f) m_gain = m_maxGain;
    alSource3f(m_source, AL_POSITION, 0, 0, 0);
    alSource3f(m_source, AL_VELOCITY, 0, 0, 0);
    alSource3f(m_source, AL_DIRECTION, 0, 0, 0);
    // Without rolloff, and placed relative to the listener, the source keeps its volume whatever
    // the distance.
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(m_source, AL_GAIN, m_gain);
    // The new queue begins at the next frame to be mixed, so played positions continue from the
    // earlier run.
    m_queueStart = m_mixedFrames.load();
    m_unqueuedFrames = 0;
    m_playedFrames.store(m_queueStart, std::memory_order_release);
    for (ALuint buffer : m_buffers) {
        mixBlock();
        alBufferData(buffer, m_format, m_pcm.data(), m_bufferBytes, m_configuration.samplesPerSecond);
    }
    alSourceQueueBuffers(m_source, BUFFER_COUNT, m_buffers);
    alSourcePlay(m_source);
    {
        std::lock_guard<std::mutex> streams(m_streamLock);
        // Streams outlive a stop without their sources; each gets a new one here and reads on from
        // its cursor.
        for (auto& stream : m_streams) openStream(*stream);
    }
    m_thread = new lang::Thread(lang::Functor([this] { threadFunc(); }), true);
    // Best effort: ordinary threads cannot be raised without privileges.
    m_thread->setPriority(m_thread->getPriority() + 5);
    return true;
}

// The context is made current for this thread alone and released at the end, before stopOutput's
// join returns. An exception from a refill is logged and the loop goes on, so one failure does not
// silence the output for good.
void AudioOutputImpl::threadFunc() {
    alcSetThreadContext(m_context);
    while (m_started.load(std::memory_order_acquire)) {
        lang::Thread::sleep(10);
        try {
            fillBuffer();
        } catch (const std::exception& e) {
            lang::log::write("Audio", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "AudioOutput: refill failed: %s", e.what());
        }
    }
    alcSetThreadContext(nullptr);
}

// Runs about every 10 ms on the refill thread. It serves the streams first, then updates the
// played position, and mixes new blocks only once two buffers are done.
void AudioOutputImpl::fillBuffer() {
    {
        std::lock_guard<std::mutex> streams(m_streamLock);
        for (auto& stream : m_streams) fillStream(*stream);
    }
    ALint processed = 0, offset = 0, queued = 0, state = AL_PLAYING;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    const int64_t bufferFrames = m_bufferBytes / m_configuration.getBlockAlign();
    // The offset counts from the first buffer still queued; a stopped source has played them all.
    const int64_t inQueue = state == AL_STOPPED ? int64_t(queued) * bufferFrames
                                                : std::clamp<int64_t>(offset, 0, int64_t(queued) * bufferFrames);
    // With a queue started at frame 0, two buffers of 2048 frames taken off and an offset of 1000,
    // the position is 0 + 4096 + 1000 = 5096.
    const int64_t playedFrames = m_queueStart + m_unqueuedFrames + inQueue;
    // The separate source queries may not describe the same instant, so the published position
    // only moves forward.
    if (playedFrames > m_playedFrames.load()) m_playedFrames.store(playedFrames, std::memory_order_release);
    if (processed < 2) return;
    if (processed > BUFFER_COUNT) processed = BUFFER_COUNT;
    ALuint played[BUFFER_COUNT];
    alSourceUnqueueBuffers(m_source, processed, played);
    // Unqueuing lowers the source's offset by the same number of frames; adding them here keeps
    // the position from jumping back.
    m_unqueuedFrames += int64_t(processed) * bufferFrames;
    for (ALint i = 0; i < processed; ++i) {
        mixBlock();
        alBufferData(played[i], m_format, m_pcm.data(), m_bufferBytes, m_configuration.samplesPerSecond);
    }
    alSourceQueueBuffers(m_source, processed, played);
    m_refills += processed;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A source that ran out of buffers stops by itself, and queueing more does not start it again.
    // Each restart counted here is therefore a gap in the sound.
    if (state == AL_STOPPED) {
        alSourcePlay(m_source);
        ++m_restarts;
    }
}

void AudioOutputImpl::stopOutput() {
    lang::MutexLock guard(m_lock);
    if (!m_started.load()) return;
    m_started.store(false, std::memory_order_release);
    const int left = --g_started;
    // Joining with m_lock held cannot deadlock on it, as the refill loop takes m_streamLock but
    // not m_lock.
    m_thread = nullptr;  // joins: the loop ends after its sleep and one more refill
    {
        ThreadContext current(m_context);
        alSourceStop(m_source);
        // alSourceStop is synchronous in OpenAL Soft; the wait is bounded all the same.
        for (int i = 0; i < 200; ++i) {
            ALint state = AL_STOPPED;
            alGetSourcei(m_source, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING) break;
            lang::Thread::sleep(1);
        }
        // Detaches the queue, since OpenAL refuses to delete buffers still attached to a source.
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        {
            std::lock_guard<std::mutex> streams(m_streamLock);
            for (auto& stream : m_streams) closeStream(*stream);
        }
        alDeleteBuffers(BUFFER_COUNT, m_buffers);
        m_source = 0;
    }
    m_playedFrames.store(m_mixedFrames.load(), std::memory_order_release);
    m_mixer.disable();
    // Other outputs may still be playing, so only the last one to stop deactivates the session.
    if (left == 0) AudioSession::setActive(false);
    alcSuspendContext(m_context);
}

// Gives a stream its source and six filled buffers, for a new stream and again at each start of
// the output. On failure source stays 0, which the other stream methods take as not open.
void AudioOutputImpl::openStream(Stream& stream) {
    if (stream.source != 0) return;
    // Clears an older error, so that the checks below report only the calls just made.
    alGetError();
    alGenSources(1, &stream.source);
    if (alGetError() != AL_NO_ERROR) {
        stream.source = 0;
        return;
    }
    alGenBuffers(BUFFER_COUNT, stream.buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &stream.source);
        stream.source = 0;
        return;
    }
    alSource3f(stream.source, AL_POSITION, 0, 0, 0);
    alSourcef(stream.source, AL_ROLLOFF_FACTOR, 0);
    alSourcei(stream.source, AL_SOURCE_RELATIVE, AL_TRUE);
    // No computed gain is negative, so this makes updateStreamGain set the new source's gain.
    stream.gain = -1.0f;
    updateStreamGain(stream);
    stream.queueStart = stream.frames->read.load();
    stream.unqueuedFrames = 0;
    stream.frames->played.store(stream.queueStart, std::memory_order_release);
    for (ALuint buffer : stream.buffers) readStream(stream, buffer);
    alSourceQueueBuffers(stream.source, BUFFER_COUNT, stream.buffers);
    // A paused stream is queued but left silent; pauseStream starts it later.
    if (!stream.paused) alSourcePlay(stream.source);
}

void AudioOutputImpl::closeStream(Stream& stream) {
    if (stream.source == 0) return;
    alSourceStop(stream.source);
    alSourcei(stream.source, AL_BUFFER, 0);
    alDeleteSources(1, &stream.source);
    alDeleteBuffers(BUFFER_COUNT, stream.buffers);
    stream.source = 0;
    // What was queued never plays: counted as played.
    stream.frames->played.store(stream.frames->read.load(), std::memory_order_release);
}

// Fills one buffer from the clip. The block is zeroed first, so a short read ends in silence: 3000
// bytes read into 8192 leave 5192 zero bytes. The read counter still grows by the whole buffer,
// keeping it comparable with the played one. A read of 0 bytes or an exception sets ended, after
// which the stream queues silence until stopStream.
void AudioOutputImpl::readStream(Stream& stream, ALuint buffer) {
    m_streamPcm.assign(size_t(m_bufferBytes), 0);
    if (!stream.ended) {
        int got = 0;
        try {
            got = stream.clip->read(m_streamPcm.data(), m_bufferBytes, *stream.cursor);
        } catch (const std::exception& e) {
            lang::log::write("Audio", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "AudioOutput: stream %d stopped: %s", stream.id, e.what());
            got = 0;
        }
        if (got <= 0) stream.ended = true;
    }
    alBufferData(buffer, m_format, m_streamPcm.data(), m_bufferBytes, m_configuration.samplesPerSecond);
    stream.frames->read.fetch_add(m_bufferBytes / m_configuration.getBlockAlign(), std::memory_order_acq_rel);
}

// Multiplies the three volumes, for example 0.5 * 0.5 * 1.0 = 0.25, and calls OpenAL only when the
// result changed. Since fillStream calls it on each pass, track and master volume changes reach a
// playing stream within a refill period.
void AudioOutputImpl::updateStreamGain(Stream& stream) {
    const float set = m_gain.load();
    const float master = set < 0 ? m_maxGain : set;
    float gain = stream.volume * m_mixer.getTrackVolume(stream.track) * master;
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with
    // negative values.
    if (!(gain >= 0)) gain = 0;
    if (gain != stream.gain) {
        alSourcef(stream.source, AL_GAIN, gain);
        stream.gain = gain;
    }
}

// Does for one stream what fillBuffer does for the mixer's source, with the stream's own counters.
void AudioOutputImpl::fillStream(Stream& stream) {
    if (stream.source == 0) return;
    updateStreamGain(stream);
    ALint processed = 0, offset = 0, queued = 0, state = AL_PLAYING;
    alGetSourcei(stream.source, AL_BUFFERS_PROCESSED, &processed);
    alGetSourcei(stream.source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(stream.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(stream.source, AL_SOURCE_STATE, &state);
    const int64_t bufferFrames = m_bufferBytes / m_configuration.getBlockAlign();
    const int64_t inQueue = state == AL_STOPPED ? int64_t(queued) * bufferFrames
                                                : std::clamp<int64_t>(offset, 0, int64_t(queued) * bufferFrames);
    const int64_t played = stream.queueStart + stream.unqueuedFrames + inQueue;
    if (played > stream.frames->played.load()) stream.frames->played.store(played, std::memory_order_release);
    if (processed < 2) return;
    if (processed > BUFFER_COUNT) processed = BUFFER_COUNT;
    ALuint done[BUFFER_COUNT];
    alSourceUnqueueBuffers(stream.source, processed, done);
    stream.unqueuedFrames += int64_t(processed) * bufferFrames;
    for (ALint i = 0; i < processed; ++i) readStream(stream, done[i]);
    alSourceQueueBuffers(stream.source, processed, done);
    m_streamRefills += processed;
    alGetSourcei(stream.source, AL_SOURCE_STATE, &state);
    // A paused stream stays silent even if its source had run dry; pauseStream plays it on resume.
    if (state == AL_STOPPED && !stream.paused) alSourcePlay(stream.source);
}

// The caller holds m_streamLock, and the pointer is good only until the stream is erased.
AudioOutputImpl::Stream* AudioOutputImpl::findStream(int id) {
    for (auto& stream : m_streams)
        if (stream->id == id) return stream.get();
    return nullptr;
}

int AudioOutputImpl::playStream(const lang::Ptr<AudioClip>& clip, float volume, int track) {
    lang::MutexLock guard(m_lock);
    if (!m_started.load() || !clip || track < 0 || track >= AudioMixer::TRACK_COUNT) return -1;
    // Streams are not converted or resampled: the clip's bytes go to OpenAL as they are, under the
    // output's format and rate.
    if (clip->getBitsPerSample() != 16 || clip->getChannels() != m_configuration.channels ||
        clip->getSamplesPerSecond() != m_configuration.samplesPerSecond || m_configuration.bitsPerSample != 16)
        return -1;
    auto stream = std::make_unique<Stream>();
    stream->clip = clip;
    stream->cursor = new AudioClipCursor();
    stream->volume = volume;
    stream->track = track;
    ThreadContext current(m_context);
    // Held while opening although the stream is not listed yet, because readStream fills
    // m_streamPcm, which the refill thread uses too.
    std::lock_guard<std::mutex> streams(m_streamLock);
    // The id is used up even if opening fails, so ids can have gaps but do not repeat for a later
    // stream.
    stream->id = m_nextStreamId++;
    openStream(*stream);
    if (stream->source == 0) return -1;
    m_streams.push_back(std::move(stream));
    return m_streams.back()->id;
}

void AudioOutputImpl::pauseStream(int id, bool paused) {
    lang::MutexLock guard(m_lock);
    std::lock_guard<std::mutex> streams(m_streamLock);
    Stream* stream = findStream(id);
    if (stream == nullptr || stream->paused == paused) return;
    stream->paused = paused;
    // While the output is stopped only the flag changes, and openStream obeys it at the next
    // start.
    if (stream->source == 0) return;
    ThreadContext current(m_context);
    if (paused) {
        alSourcePause(stream->source);
    } else {
        alSourcePlay(stream->source);
    }
}

void AudioOutputImpl::stopStream(int id) {
    lang::MutexLock guard(m_lock);
    std::lock_guard<std::mutex> streams(m_streamLock);
    for (size_t i = 0; i < m_streams.size(); ++i) {
        if (m_streams[i]->id != id) continue;
        if (m_streams[i]->source != 0) {
            ThreadContext current(m_context);
            closeStream(*m_streams[i]);
        }
        m_streams.erase(m_streams.begin() + std::ptrdiff_t(i));
        return;
    }
}

// Turns false once the clip is exhausted, while its last queued buffers may still be sounding. A
// paused stream counts as playing.
bool AudioOutputImpl::isStreamPlaying(int id) {
    std::lock_guard<std::mutex> streams(m_streamLock);
    Stream* stream = findStream(id);
    return stream != nullptr && !stream->ended;
}

// The counters are shared, so a caller may keep reading them after stopStream has erased the
// stream.
std::shared_ptr<const AudioOutputImpl::StreamFrames> AudioOutputImpl::getStreamFrames(int id) {
    std::lock_guard<std::mutex> streams(m_streamLock);
    Stream* stream = findStream(id);
    return stream ? stream->frames : nullptr;
}

// The mixer's source exists only while started, hence the check. Streams pick up the stored gain
// at their next refill pass.
void AudioOutputImpl::setMasterVolume(float volume) {
    lang::MutexLock guard(m_lock);
    if (m_started.load()) {
        ThreadContext current(m_context);
        alSourcef(m_source, AL_GAIN, volume);
    }
    m_gain = volume;
}

AudioOutputStatistics AudioOutputImpl::getStatistics() const {
    AudioOutputStatistics s;
    s.refills = m_refills.load();
    s.restarts = m_restarts.load();
    s.streamRefills = m_streamRefills.load();
    {
        std::lock_guard<std::mutex> streams(m_streamLock);
        s.streams = int32_t(m_streams.size());
    }
    return s;
}

// The set's lock is held throughout, so an output being destroyed waits in its destructor until
// the loop is done with it.
void AudioOutputImpl::interruptionListenerCallback(void*, uint32_t state) {
    Outputs& all = outputs();
    lang::MutexLock guard(all.lock);
    if (state == AudioSession::BEGIN_INTERRUPTION) {
        for (AudioOutputImpl* o : all.live) o->stopOutput();
    } else if (state == AudioSession::END_INTERRUPTION) {
        for (AudioOutputImpl* o : all.live) o->startOutput();
    }
}

}  // namespace audio
