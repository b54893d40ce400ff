/*
 * Mixes the playing clip instances into one block of 8-bit or 16-bit PCM. Starting a clip only
 * queues an instance; each mix call moves the queue into the active list, drops finished
 * instances, reads or resamples the rest, adds their scaled samples into a 32-bit accumulator and
 * clamps the sums to the output range. The lock guards the two lists, while volumes, limits and
 * finished flags are atomics, so a stop or volume change can reach an instance during mixing.
 * Stopping merely marks an instance, and the next mix call removes it.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "engine/lang/Exception.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"

namespace audio {

namespace {

// Gains are capped at 16 times unity: the product of a gain and a 16-bit sample then always
// fits in 32 bits, whatever volume a script asks for.
constexpr int kMaxGainFactor = 16;
// After this many instances in one block the accumulator is clamped, so that no number of
// instances can overflow it (each adds at most 2^19 per sample).
constexpr int kInstancesPerClamp = 1024;
// Between clamps 1024 instances add at most 1024 * 2^19 = 2^29, and 2^30 + 2^29 still fits in a
// signed 32-bit integer.
constexpr int32_t kAccumulatorBound = 1 << 30;

// Returns a fixed-point gain in which `one` stands for unity. With one = 4096, a volume of 0.5 on
// a track at 0.5 gives 1024.
int computeGain(float volume, float trackVolume, int one) {
    const float g = volume * trackVolume * float(one);
    if (!(g >= 1.0f)) return 0;  // also NaN
    // The cap is applied while the value is still a float, because converting an infinite or too
    // large float to int is undefined.
    if (g >= float(kMaxGainFactor * one)) return kMaxGainFactor * one;
    return int(g);
}

// Sample i of the clip's bytes, in the output's sample domain: 8-bit samples are centred
// (b - 128); an 8-bit clip on a 16-bit output is widened, a 16-bit clip on an 8-bit output
// narrowed.
template <int ClipBits, int OutBits>
inline int32_t sampleAt(const void* buffer, int i) {
    if constexpr (ClipBits == 16) {
        const int32_t s = static_cast<const int16_t*>(buffer)[i];
        return OutBits == 16 ? s : s >> 8;
    } else {
        const int32_t s = int32_t(static_cast<const uint8_t*>(buffer)[i]) - 128;
        // An 8-bit sample of 255 is centred to 127 and widened to 32512.
        return OutBits == 16 ? s * 256 : s;
    }
}

// Adds one instance's block to the accumulator, converting channels on the way. A short read
// touches only the samples it covers, so the rest of the block gets nothing from this instance.
template <int ClipBits, int OutBits>
void sumInstance(int32_t* acc, int samples, int outChannels, int clipChannels, const void* buffer, int got,
                 int gain) {
    // The shift undoes the unity gain chosen in accumulate, 4096 = 2^12 or 256 = 2^8, and must
    // change together with it. A gain of 2048 on a sample of 1000 adds 500.
    constexpr int shift = OutBits == 16 ? 12 : 8;
    const int clipSamples = got / (ClipBits / 8);
    if (outChannels == clipChannels) {
        const int n = std::min(clipSamples, samples);
        for (int i = 0; i < n; ++i) acc[i] += (gain * sampleAt<ClipBits, OutBits>(buffer, i)) >> shift;
    } else if (outChannels == 2) {
        // Mono to stereo: each clip sample fills a whole output frame, so only samples / 2 of them
        // are needed.
        const int n = std::min(clipSamples, samples / 2);
        for (int i = 0; i < n; ++i) {
            const int32_t v = (gain * sampleAt<ClipBits, OutBits>(buffer, i)) >> shift;
            acc[2 * i] += v;
            acc[2 * i + 1] += v;
        }
    } else {
        // Stereo to mono: the extra bit of shift halves each side, so 1000 and 3000 at unity gain
        // give 500 + 1500 = 2000. Shifting before adding keeps the sum of the two products from
        // overflowing.
        const int n = std::min(clipSamples / 2, samples);
        for (int i = 0; i < n; ++i)
            acc[i] += ((gain * sampleAt<ClipBits, OutBits>(buffer, 2 * i)) >> (shift + 1)) +
                      ((gain * sampleAt<ClipBits, OutBits>(buffer, 2 * i + 1)) >> (shift + 1));
    }
}

}  // namespace

// The largest unsigned limit leaves a track effectively unlimited until setTrackLimit is called.
AudioMixer::AudioMixer() {
    for (int t = 0; t < TRACK_COUNT; ++t) {
        m_trackVolume[t].store(1.0f, std::memory_order_relaxed);
        m_trackLimit[t].store(UINT32_MAX, std::memory_order_relaxed);
    }
}

AudioMixer::~AudioMixer() = default;

void AudioMixer::checkTrack(int track) const {
    // The unsigned comparison rejects negative tracks as well, since -1 becomes 4294967295.
    if (uint32_t(track) >= uint32_t(TRACK_COUNT))
        throw lang::Exception(lang::Format("Track {0} out of bounds! Range [0-{1}]", track, TRACK_COUNT - 1));
}

// Returns the new instance's id, or -1 when the mixer is disabled, the clip is null or the track
// is at its limit.
int AudioMixer::play(const lang::Ptr<AudioClip>& clip, float volume, bool loop, int track) {
    if (!m_running.load(std::memory_order_relaxed)) return -1;
    // This must come before m_trackLimit is indexed, because it is the call that throws on a track
    // out of range. It takes and releases m_lock by itself.
    const int count = getPlayingCount(track);
    if (!clip || uint32_t(count) >= m_trackLimit[track].load(std::memory_order_relaxed)) return -1;
    lang::MutexLock guard(m_lock);
    const int32_t id = m_nextId;
    // Ids wrap through unsigned arithmetic, as signed overflow is undefined.
    m_nextId = int32_t(uint32_t(m_nextId) + 1u);
    m_pending.emplace_back(clip, volume, id, track, loop);
    return id;
}

// Queued instances count too, so a track's limit holds for clips started between two mix calls.
// Stopped ones no longer count, even while they are still listed.
int AudioMixer::getPlayingCount(int track) {
    checkTrack(track);
    lang::MutexLock guard(m_lock);
    int count = 0;
    for (const auto* list : {&m_active, &m_pending})
        for (const auto& i : *list)
            if (i.track == track && !i.isFinished()) ++count;
    return count;
}

bool AudioMixer::isPlaying(const AudioClip* clip) {
    lang::MutexLock guard(m_lock);
    for (const auto* list : {&m_active, &m_pending})
        for (const auto& i : *list)
            if (i.clip.get() == clip && !i.isFinished()) return true;
    return false;
}

bool AudioMixer::isPlaying(int id) {
    lang::MutexLock guard(m_lock);
    for (const auto* list : {&m_active, &m_pending})
        for (const auto& i : *list)
            if (i.id == id && !i.isFinished()) return true;
    return false;
}

void AudioMixer::stop(const AudioClip* clip) {
    lang::MutexLock guard(m_lock);
    for (auto* list : {&m_active, &m_pending})
        for (auto& i : *list)
            if (i.clip.get() == clip) i.finish();
}

void AudioMixer::stop(int id) {
    lang::MutexLock guard(m_lock);
    for (auto* list : {&m_active, &m_pending})
        for (auto& i : *list)
            if (i.id == id) i.finish();
}

void AudioMixer::stopAll() {
    lang::MutexLock guard(m_lock);
    for (auto* list : {&m_active, &m_pending})
        for (auto& i : *list) i.finish();
}

// The volume is stored as given; computeGain bounds it when the instance is mixed.
void AudioMixer::setVolume(const AudioClip* clip, float volume) {
    lang::MutexLock guard(m_lock);
    for (auto* list : {&m_active, &m_pending})
        for (auto& i : *list)
            if (i.clip.get() == clip) i.volume.store(volume, std::memory_order_relaxed);
}

void AudioMixer::setTrackVolume(float volume, int track) {
    checkTrack(track);
    // NaN is handled separately because std::clamp would let it through.
    const float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    m_trackVolume[track].store(v, std::memory_order_relaxed);
}

void AudioMixer::setTrackLimit(int track, int limit) {
    checkTrack(track);
    // A negative limit turns into a huge unsigned one, so -1 means no limit, while 0 makes play
    // refuse the track. Instances already playing are not stopped.
    m_trackLimit[track].store(uint32_t(limit), std::memory_order_relaxed);
}

float AudioMixer::getTrackVolume(int track) {
    checkTrack(track);
    return m_trackVolume[track].load(std::memory_order_relaxed);
}

void AudioMixer::enable() {
    m_running.store(true, std::memory_order_relaxed);
}

// Only play looks at this flag, so instances already listed go on playing.
void AudioMixer::disable() {
    m_running.store(false, std::memory_order_relaxed);
}

// Runs at the start of each mix. Queued instances are merged before the sweep, so one stopped
// before it was ever mixed is dropped as well. Holding the lock throughout keeps a stop from
// marking a queued original after it was copied.
void AudioMixer::updateInstances() {
    lang::MutexLock guard(m_lock);
    m_active.insert(m_active.end(), m_pending.begin(), m_pending.end());
    // Going backwards, an erase shifts only elements that were already checked.
    for (size_t k = m_active.size(); k-- > 0;)
        if (m_active[k].isFinished()) m_active.erase(m_active.begin() + std::ptrdiff_t(k));
    m_pending.clear();
}

void AudioMixer::accumulate(const AudioConfiguration& configuration, int samples, int outBits) {
    // Starting from zeros makes the block silent when nothing plays.
    m_accumulator.assign(size_t(samples), 0);
    updateInstances();
    const int outChannels = configuration.channels;
    const int one = outBits == 16 ? 4096 : 256;
    int32_t* acc = m_accumulator.data();
    int mixed = 0;
    for (AudioClipInstance& instance : m_active) {
        // Another thread may have stopped the instance after the sweep.
        if (instance.isFinished()) continue;
        const int clipBits = instance.clip->getBitsPerSample();
        const int clipChannels = instance.clip->getChannels();
        if ((clipBits != 8 && clipBits != 16) || (clipChannels != 1 && clipChannels != 2) ||
            (outChannels != 1 && outChannels != 2)) {
            lang::log::write("Audio", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "AudioMixer: a clip of %d channels and %d bits cannot play on an output of %d "
                             "channels and %d bits; instance %d stopped",
                             clipChannels, clipBits, outChannels, outBits, instance.id);
            instance.finish();
            continue;
        }
        const int frames = samples / outChannels;
        const int clipRate = instance.clip->getSamplesPerSecond(), outRate = configuration.samplesPerSecond;
        if (clipRate != outRate && !Resampler::canConvert(clipRate, outRate)) {
            lang::log::write("Audio", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "AudioMixer: a clip of %d Hz cannot play on an output of %d Hz; instance %d stopped",
                             clipRate, outRate, instance.id);
            instance.finish();
            continue;
        }
        int got = 0;
        int dataBits = clipBits;
        const void* data = nullptr;
        try {
            if (clipRate != outRate) {
                // The resampler stays with the instance from block to block and is replaced only
                // when the output rate changes.
                if (!instance.resampler || instance.resampler->getToRate() != outRate)
                    instance.resampler = std::make_shared<Resampler>(clipChannels, clipRate, outRate);
                if (m_resampled.size() < size_t(frames * clipChannels)) m_resampled.resize(size_t(frames * clipChannels));
                // The resampler counts frames, whereas got is in bytes: 512 stereo frames of
                // 16-bit output make 512 * 2 * 2 = 2048.
                got = instance.resampler->process(instance, clipBits, m_resampled.data(), frames) * clipChannels * 2;
                data = m_resampled.data();
                dataBits = 16;
            } else {
                const int want = frames * clipChannels * (clipBits / 8);
                // The size is rounded up to whole two-byte elements, so 5 bytes take 3.
                if (m_readBuffer.size() < size_t(want + 1) / 2) m_readBuffer.resize(size_t(want + 1) / 2);
                got = instance.read(m_readBuffer.data(), want);
                data = m_readBuffer.data();
            }
        } catch (const std::exception& e) {
            // A damaged or unsupported stream ends its own instance, not the output.
            lang::log::write("Audio", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "AudioMixer: instance %d stopped: %s", instance.id, e.what());
            instance.finish();
            continue;
        }
        const int gain = computeGain(instance.volume.load(std::memory_order_relaxed),
                                     m_trackVolume[instance.track].load(std::memory_order_relaxed), one);
        // Muted instances are skipped only after reading, so they keep advancing and end on time.
        if (gain < 1 || got <= 0) continue;
        if (outBits == 16) {
            if (dataBits == 16)
                sumInstance<16, 16>(acc, samples, outChannels, clipChannels, data, got, gain);
            else
                sumInstance<8, 16>(acc, samples, outChannels, clipChannels, data, got, gain);
        } else {
            if (dataBits == 16)
                sumInstance<16, 8>(acc, samples, outChannels, clipChannels, data, got, gain);
            else
                sumInstance<8, 8>(acc, samples, outChannels, clipChannels, data, got, gain);
        }
        if (++mixed % kInstancesPerClamp == 0)
            for (int i = 0; i < samples; ++i) acc[i] = std::clamp(acc[i], -kAccumulatorBound, kAccumulatorBound);
    }
}

void AudioMixer::mix16(const AudioConfiguration& configuration, void* out, int bytes) {
    if (bytes <= 0) return;
    const int samples = bytes / 2;
    accumulate(configuration, samples, 16);
    int16_t* o = static_cast<int16_t*>(out);
    const int32_t* acc = m_accumulator.data();
    // Loud sums saturate instead of wrapping: 40000 becomes 32767.
    for (int i = 0; i < samples; ++i) o[i] = int16_t(std::clamp(acc[i], -32768, 32767));
    // A trailing odd byte cannot hold a sample and is zeroed rather than left unset.
    if (bytes & 1) static_cast<uint8_t*>(out)[bytes - 1] = 0;
}

void AudioMixer::mix8(const AudioConfiguration& configuration, void* out, int bytes) {
    if (bytes <= 0) return;
    accumulate(configuration, bytes, 8);
    uint8_t* o = static_cast<uint8_t*>(out);
    const int32_t* acc = m_accumulator.data();
    // Unsigned 8-bit PCM has its silence at 128, so the centred sum is shifted back before
    // clamping: -200 becomes -72 and then 0.
    for (int i = 0; i < bytes; ++i) o[i] = uint8_t(std::clamp(acc[i] + 128, 0, 255));
}

}  // namespace audio
