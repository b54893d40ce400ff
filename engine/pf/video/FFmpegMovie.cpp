#include "engine/pf/video/FFmpegMovie.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/audio/AudioClip.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/pf/webview/NetworkPageLoader.h"

namespace pf {

namespace {

const char* const kMovieTag = "VideoPlayer";
constexpr uint64_t kMovieTickMicros = 10000;
// Pictures the worker may run ahead while the sound is short (interleaving
// puts a stretch of pictures before their sound), and their bytes.
constexpr size_t kMoviePicturesAheadCap = 48;
constexpr size_t kMoviePictureBytesCap = size_t(64) << 20;
// How far past the clock the pictures ahead reach: more than a tick, so a
// clip of more pictures than ticks a second finds the one for each tick queued.
constexpr double kMoviePicturesAheadSeconds = 0.03;
// How far the sound's times may stray from where it plays before a gap is
// filled with silence or an overlap dropped; beyond the largest gap, a jump.
constexpr double kMovieSoundSlack = 0.03;
constexpr double kMovieSoundMaxGap = 10.0;

struct MovieOutputSetting {
    lang::Ptr<audio::AudioOutput> output;
    std::function<audio::AudioOutput*()> source;
    int track = 0;
};

MovieOutputSetting& movieOutputSetting() {
    static MovieOutputSetting s;
    return s;
}

// Workers still running. They are detached: constant-initialised and never
// destroyed, so one ending while the process exits touches nothing freed.
std::atomic<int> g_movieWorkers{0};

bool isHttpAddress(const std::string& s) {
    return s.compare(0, 7, "http://") == 0 || s.compare(0, 8, "https://") == 0;
}

// The path of a "file:" URL, or the text as a path.
std::string moviePath(const std::string& source) {
    if (source.compare(0, 7, "file://") == 0) {
        std::string rest = source.substr(7);
        if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
        return rest;
    }
    if (source.compare(0, 5, "file:") == 0) return source.substr(5);
    return source;
}

}  // namespace

// What the worker, the audio output's thread and the main thread share.
struct FFmpegMovie::Pipe {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<VideoDecoder::Picture> pictures;
    size_t pictureBytes = 0;
    std::deque<int16_t> pcm;
    size_t pcmCapacity = 0;  // samples; 0 without sound
    int rate = 0, channels = 0;
    bool stop = false;
    double seekTo = -1;
    uint64_t generation = 0;
    bool opened = false;
    bool ended = false;
    std::unique_ptr<VideoError> error;
    VideoDecoder::Info info;
    bool hasSound = false;
    // The clock at the last tick while playing, else -1: pictures at or
    // before it are due, and one due before another due is never shown.
    double showing = -1;
    // The worker waits for room (or a seek, or the end).
    bool waiting = false;
    // Set once by release; the source reads through it from before the
    // decoder opens, so a cancel reaches the worker in every phase without
    // touching the worker's objects.
    const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // The sound's clock: frames the output took since the base.
    double clockBase = 0;
    int64_t consumed = 0;
    bool soundRunning = false;
    bool soundClosed = false;
    // Which of the output's frames each read of the sound filled: the
    // clock counts the frames played, not those handed to the mixer.
    struct Handed {
        int64_t outputFrame;  // the first frame of the output it went to
        int64_t consumedBefore;
        int64_t frames;
    };
    std::deque<Handed> handed;
    const audio::AudioOutputImpl* output = nullptr;
    // The sound's own source's frames, when it plays on one.
    std::shared_ptr<const audio::AudioOutputImpl::StreamFrames> stream;

    // Frames of the sound played by the output's frame played.
    int64_t consumedBy(int64_t played) {
        // The reads before the last one at or before it are over.
        while (handed.size() > 1 && handed[1].outputFrame <= played) handed.pop_front();
        if (handed.empty()) return consumed;
        const Handed& h = handed.front();
        if (played < h.outputFrame) return h.consumedBefore;
        return h.consumedBefore + std::min(played - h.outputFrame, h.frames);
    }
    int64_t playedConsumed() {
        if (stream) return consumedBy(stream->played.load(std::memory_order_acquire));
        return output ? consumedBy(output->getPlayedFrames()) : consumed;
    }
    int64_t readFrames() const {
        if (stream) return stream->read.load(std::memory_order_acquire);
        return output ? output->getMixedFrames() : 0;
    }

    // Pictures short of the clock: those queued are all due already (more
    // pictures a second than ticks), or reach less than a tick past it.
    bool picturesBehind() const {
        if (showing < 0) return false;
        return pictures.empty() || pictures.back().time <= showing + kMoviePicturesAheadSeconds;
    }
    bool mayDecode() const {
        if (pictures.size() >= kMoviePicturesAheadCap || pictureBytes >= kMoviePictureBytesCap) return false;
        if (pcmCapacity == 0) return pictures.size() < PICTURES_AHEAD || picturesBehind();
        if (pcm.size() >= pcmCapacity) return false;
        // The sound is short: run ahead on pictures to reach it.
        return pictures.size() < PICTURES_AHEAD || pcm.size() < pcmCapacity / 4 || picturesBehind();
    }
    bool workerHasWork() const { return stop || seekTo >= 0 || (!ended && mayDecode()); }
    // A picture decoded: those queued before it that it supersedes while both
    // are due go unshown, so pictures that come faster than they can be shown
    // do not fall behind the clock.
    void pushPicture(VideoDecoder::Picture&& picture) {
        if (showing >= 0 && picture.time <= showing) {
            while (!pictures.empty() && pictures.back().time <= picture.time) {
                pictureBytes -= pictures.back().rgba.size();
                pictures.pop_back();
                ++dropped;
            }
        }
        pictureBytes += picture.rgba.size();
        pictures.push_back(std::move(picture));
    }
    int64_t dropped = 0;
    // No more sound to wait for: the stream ended, or pictures fill the room
    // ahead with no sound among them (its track ends before the pictures, or
    // has no packets). The sound's clock would stand for good.
    bool soundOver() const {
        return pcm.empty() &&
               (ended || pictures.size() >= kMoviePicturesAheadCap || pictureBytes >= kMoviePictureBytesCap);
    }
    // The sound at its own time on the clock the pictures share: a gap in
    // its times is silence, a stretch that overlaps what is queued is dropped.
    // A jump too large for either (a timestamp that restarts) is played on as it comes.
    void placeSound(const VideoDecoder::Sound& sound) {
        const size_t frames = sound.samples.size() / static_cast<size_t>(std::max(channels, 1));
        size_t skip = 0;
        if (std::isfinite(sound.time) && rate > 0) {
            const double due = clockBase + static_cast<double>(consumed) / rate +
                               static_cast<double>(pcm.size() / static_cast<size_t>(channels)) / rate;
            const double gap = sound.time - due;
            if (gap > kMovieSoundSlack && gap < kMovieSoundMaxGap) {
                pcm.insert(pcm.end(), static_cast<size_t>(std::lround(gap * rate)) * static_cast<size_t>(channels),
                           int16_t(0));
            } else if (gap < -kMovieSoundSlack && gap > -kMovieSoundMaxGap) {
                skip = std::min(frames, static_cast<size_t>(std::lround(-gap * rate)));
            }
        }
        pcm.insert(pcm.end(), sound.samples.begin() + static_cast<std::ptrdiff_t>(skip * static_cast<size_t>(channels)),
                   sound.samples.begin() + static_cast<std::ptrdiff_t>(frames * static_cast<size_t>(channels)));
    }
    void clear() {
        pictures.clear();
        pictureBytes = 0;
        pcm.clear();
        handed.clear();
    }
};

namespace {

// The movie's sound as a source of the mixer: silence while paused or
// short of samples (the clock then waits), the end only once the movie lets go.
class MovieSound : public audio::AudioClip {
public:
    explicit MovieSound(std::shared_ptr<FFmpegMovie::Pipe> pipe) : m_pipe(std::move(pipe)) {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        m_rate = m_pipe->rate;
        m_channels = m_pipe->channels;
    }
    int read(void* buffer, int bytes, audio::AudioClipCursor&) override {
        FFmpegMovie::Pipe& p = *m_pipe;
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.soundClosed) return 0;
        const int block = m_channels * 2;
        bytes -= bytes % block;
        int16_t* out = static_cast<int16_t*>(buffer);
        const size_t want = static_cast<size_t>(bytes / 2);
        size_t taken = 0;
        if (p.soundRunning) {
            taken = std::min(want, p.pcm.size());
            taken -= taken % static_cast<size_t>(m_channels);
            std::copy(p.pcm.begin(), p.pcm.begin() + static_cast<std::ptrdiff_t>(taken), out);
            p.pcm.erase(p.pcm.begin(), p.pcm.begin() + static_cast<std::ptrdiff_t>(taken));
            if (taken) {
                // The mixer reads for the frames from the output's count on.
                const int64_t at = p.readFrames();
                p.handed.push_back({at, p.consumed, static_cast<int64_t>(taken) / m_channels});
                // Bounded when nobody asks the clock: a second of reads is plenty of latency.
                if (p.handed.size() > 256) p.handed.pop_front();
                p.consumed += static_cast<int64_t>(taken) / m_channels;
                p.wake.notify_all();
            }
        }
        std::fill(out + taken, out + want, int16_t(0));
        return bytes;
    }
    int getFormatTag() override { return 1; }
    int getChannels() override { return m_channels; }
    int getSamplesPerSecond() override { return m_rate; }
    int getBytesPerSecond() override { return m_rate * m_channels * 2; }
    int getBlockAlign() override { return m_channels * 2; }
    int getBitsPerSample() override { return 16; }
    int getDataSize() override { return -1; }

private:
    std::shared_ptr<FFmpegMovie::Pipe> m_pipe;
    int m_rate = 0, m_channels = 0;
};

// Uses only the pipe and its own arguments (no statics): it may outlive the
// movie and run while the process exits.
void decodeMovie(const std::shared_ptr<FFmpegMovie::Pipe>& pipe, const std::string& source,
                 const VideoSource::HttpOptions& http, int rate, int channels) {
    FFmpegMovie::Pipe& p = *pipe;
    try {
        if (p.cancelled->load()) return;
        std::unique_ptr<VideoSource> bytes =
            isHttpAddress(source) ? VideoSource::openHttp(source, http) : VideoSource::openFile(moviePath(source));
        // Before the header's reads, which may wait on the network for long.
        bytes->shareCancelFlag(p.cancelled);
        VideoDecoder decoder(std::move(bytes), rate, channels);
        {
            std::lock_guard<std::mutex> guard(p.lock);
            if (p.stop) return;
            p.info = decoder.info();
            p.hasSound = decoder.hasSound() && rate > 0;
            p.pcmCapacity = p.hasSound ? static_cast<size_t>(rate * channels) : 0;
            p.opened = true;
        }
        VideoDecoder::Picture picture;
        VideoDecoder::Sound sound;
        std::unique_lock<std::mutex> guard(p.lock);
        for (;;) {
            p.waiting = true;
            p.wake.wait(guard, [&] { return p.workerHasWork(); });
            p.waiting = false;
            if (p.stop) break;
            if (p.seekTo >= 0) {
                const double to = p.seekTo;
                p.seekTo = -1;
                guard.unlock();
                decoder.seek(to);
                guard.lock();
                continue;
            }
            const uint64_t generation = p.generation;
            guard.unlock();
            const VideoDecoder::Piece piece = decoder.next(picture, sound);
            guard.lock();
            if (p.generation != generation) continue;  // a seek came meanwhile
            if (piece == VideoDecoder::END) {
                p.ended = true;
            } else if (piece == VideoDecoder::PICTURE) {
                p.pushPicture(std::move(picture));
                picture = VideoDecoder::Picture();
            } else if (p.hasSound) {
                p.placeSound(sound);
            }
        }
    } catch (const VideoError& e) {
        std::lock_guard<std::mutex> guard(p.lock);
        if (!p.error && e.kind() != VideoError::CANCELLED) p.error = std::make_unique<VideoError>(e);
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> guard(p.lock);
        if (!p.error) p.error = std::make_unique<VideoError>(VideoError::FORMAT, e.what());
    }
}

}  // namespace

FFmpegMovie::FFmpegMovie(const std::string& source)
    : m_loop(framework::MainLoop::getCurrent()), m_source(source), m_pipe(std::make_shared<Pipe>()) {
    if (m_loop == nullptr) throw lang::Exception(lang::Format("The video player needs the host's main loop"));
}

FFmpegMovie::~FFmpegMovie() {
    release();
}

void FFmpegMovie::setAudioOutput(audio::AudioOutput* output, int track) {
    movieOutputSetting().output = output;
    movieOutputSetting().track = std::clamp(track, 0, 7);
}

void FFmpegMovie::setAudioOutputSource(std::function<audio::AudioOutput*()> source) {
    movieOutputSetting().source = std::move(source);
}

void FFmpegMovie::install() {
    MovieBackend::setFactory([](const std::string& url, const std::string& path) {
        return lang::Ptr<MovieBackend>(new FFmpegMovie(path.empty() ? url : path));
    });
}

void FFmpegMovie::uninstall() {
    MovieBackend::setFactory(nullptr);
}

int FFmpegMovie::runningWorkers() {
    return g_movieWorkers.load();
}

void FFmpegMovie::release() {
    if (m_tick) m_loop->cancelTimer(m_tick);
    m_tick = 0;
    stopSound();
    // Reaches the worker whether it opens its source, reads the header or decodes.
    m_pipe->cancelled->store(true);
    std::lock_guard<std::mutex> guard(m_pipe->lock);
    m_pipe->stop = true;
    m_pipe->soundClosed = true;
    m_pipe->clear();
    m_pipe->wake.notify_all();
}

void FFmpegMovie::prepareToPlay() {
    if (m_started) return;
    m_started = true;
    audio::AudioOutput* output =
        movieOutputSetting().source ? movieOutputSetting().source() : movieOutputSetting().output.get();
    if (output != nullptr && output->isStarted()) m_output = output;
    const int rate = m_output ? m_output->getConfiguration().samplesPerSecond : 0;
    const int channels = m_output ? m_output->getConfiguration().channels : 2;
    {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        m_pipe->rate = rate;
        m_pipe->channels = channels;
    }
    std::shared_ptr<Pipe> pipe = m_pipe;
    const std::string source = m_source;
    // Copied here: the worker reads no statics. Plain http reaches what the
    // pages may reach: loopback and the cloud's own host.
    VideoSource::HttpOptions http = VideoSource::defaultHttpOptions();
    for (const std::string& host : NetworkPageLoader::installed().plainHttpHosts) http.plainHttpHosts.push_back(host);
    // Detached: it holds only the pipe and its copies, and a cancel ends it.
    ++g_movieWorkers;
    try {
        std::thread([pipe, source, http, rate, channels] {
            decodeMovie(pipe, source, http, rate, channels);
            --g_movieWorkers;
        }).detach();
    } catch (...) {
        --g_movieWorkers;
        throw;
    }
    m_tick = m_loop->addRepeatingTimer(kMovieTickMicros, [this] { tick(); });
}

int64_t FFmpegMovie::soundFramesAhead(bool& complete) const {
    std::lock_guard<std::mutex> guard(m_pipe->lock);
    complete = m_pipe->ended || m_pipe->error != nullptr;
    return static_cast<int64_t>(m_pipe->pcm.size() / static_cast<size_t>(std::max(m_pipe->channels, 1)));
}

void FFmpegMovie::tick() {
    lang::Ptr<FFmpegMovie> keep(this);
    std::unique_lock<std::mutex> guard(m_pipe->lock);
    if (m_pipe->error && !m_finished) {
        const VideoError error = *m_pipe->error;
        guard.unlock();
        fail(error);
        return;
    }
    if (!m_loaded) {
        if (!m_pipe->opened) return;
        m_info = m_pipe->info;
        guard.unlock();
        loaded();
        return;
    }
    if (m_finished) return;
    if (m_playbackState != PLAYBACK_PLAYING) {
        // The pictures ahead reach past where it stands, ready for the play.
        if (m_pipe->showing != m_position) {
            m_pipe->showing = m_position;
            if (m_pipe->picturesBehind()) m_pipe->wake.notify_all();
        }
        // Loaded or moved while paused: the picture where it stands.
        if (m_showNext && !m_pipe->pictures.empty()) {
            m_pipe->pictureBytes -= m_pipe->pictures.front().rgba.size();
            m_picture = std::move(m_pipe->pictures.front());
            m_pipe->pictures.pop_front();
            ++m_serial;
            m_showNext = false;
            m_pipe->wake.notify_all();
        }
        return;
    }
    m_showNext = false;
    if (!m_wallClock && m_pipe->soundOver()) {
        // The rest of the pictures follow the loop's clock from where the sound's stood.
        m_position = clock();
        m_since = m_loop->nowMicros();
        m_wallClock = true;
    }
    const double now = clock();
    if (now != m_pipe->showing) {
        m_pipe->showing = now;
        if (m_pipe->picturesBehind()) m_pipe->wake.notify_all();
    }
    const bool starved = m_pipe->pictures.empty() && !m_pipe->ended;
    bool fresh = false;
    while (!m_pipe->pictures.empty() && m_pipe->pictures.front().time <= now + 1e-3) {
        m_pipe->pictureBytes -= m_pipe->pictures.front().rgba.size();
        if (fresh) ++m_pipe->dropped;
        m_picture = std::move(m_pipe->pictures.front());
        m_pipe->pictures.pop_front();
        fresh = true;
    }
    if (fresh) {
        ++m_serial;
        m_pipe->wake.notify_all();
    }
    const bool drained = m_pipe->ended && m_pipe->pictures.empty();
    // Nothing to show for half a second: the network is behind.
    if (starved && ++m_starvedTicks == 50 && !(m_loadState & LOAD_STATE_STALLED)) {
        m_loadState = (m_loadState & ~LOAD_STATE_PLAYTHROUGH_OK) | LOAD_STATE_STALLED;
        ++m_stalls;
        guard.unlock();
        if (getObserver()) getObserver()->movieLoadStateChanged(this);
        return;
    }
    if (!starved) {
        m_starvedTicks = 0;
        if (m_loadState & LOAD_STATE_STALLED) {
            m_loadState = LOAD_STATE_PLAYABLE | LOAD_STATE_PLAYTHROUGH_OK;
            guard.unlock();
            if (getObserver()) getObserver()->movieLoadStateChanged(this);
            return;
        }
    }
    if (drained && (m_pipe->pcm.empty() || !m_pipe->hasSound)) {
        guard.unlock();
        if (m_duration <= 0 || m_duration < m_picture.time) m_duration = std::max(m_picture.time, now);
        m_position = m_duration;
        m_since = m_loop->nowMicros();
        m_finished = true;
        stopSound();
        setPlaybackState(PLAYBACK_STOPPED);
        if (getObserver()) getObserver()->moviePlaybackDidFinish(this, FINISH_PLAYBACK_ENDED, nullptr);
    }
}

void FFmpegMovie::loaded() {
    m_loaded = true;
    m_duration = m_info.duration;
    m_loadState = LOAD_STATE_PLAYABLE | LOAD_STATE_PLAYTHROUGH_OK;
    m_showNext = true;
    const double start = std::max(getInitialPlaybackTime(), m_position);
    if (start > 0) setCurrentPlaybackTime(start);
    if (getObserver()) getObserver()->movieLoadStateChanged(this);
}

void FFmpegMovie::fail(const VideoError& error) {
    m_finished = true;
    lang::log::write(kMovieTag, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "The video stopped: %.300s",
                     error.what());
    m_position = getCurrentPlaybackTime();
    release();
    Error e;
    e.domain = MEDIA_PLAYER_ERROR_DOMAIN;
    e.code = error.kind() == VideoError::NETWORK ? ERROR_NOT_CONNECTED : ERROR_NOT_PLAYABLE;
    setPlaybackState(PLAYBACK_STOPPED);
    if (getObserver()) getObserver()->moviePlaybackDidFinish(this, FINISH_PLAYBACK_ERROR, &e);
}

double FFmpegMovie::clock() const {
    if (m_wallClock) {
        if (m_playbackState != PLAYBACK_PLAYING) return m_position;
        return m_position + static_cast<double>(m_loop->nowMicros() - m_since) / 1e6;
    }
    return m_pipe->clockBase + static_cast<double>(m_pipe->playedConsumed()) / std::max(m_pipe->rate, 1);
}

double FFmpegMovie::getCurrentPlaybackTime() const {
    double t;
    if (m_wallClock) {
        t = clock();
    } else {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        t = clock();
    }
    return m_duration > 0 ? std::min(t, m_duration) : t;
}

void FFmpegMovie::setCurrentPlaybackTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    if (m_loaded && m_duration > 0) seconds = std::min(seconds, m_duration);
    m_position = seconds;
    m_since = m_loop->nowMicros();
    if (!m_loaded) return;  // taken when loaded
    m_finished = false;
    // The sound its own source holds queued is of the old place: dropped with it.
    bool restartSound = false;
    if (m_soundStream && m_soundId >= 0) {
        stopSound();
        restartSound = m_playbackState == PLAYBACK_PLAYING;
    }
    {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        m_pipe->seekTo = seconds;
        ++m_pipe->generation;
        m_pipe->clear();
        m_pipe->ended = false;
        m_pipe->clockBase = seconds;
        m_pipe->consumed = 0;
        m_pipe->showing = -1;
        // Moved back into the sound: its clock leads again.
        if (m_soundId >= 0) m_wallClock = false;
        m_showNext = true;
        m_pipe->wake.notify_all();
    }
    if (restartSound) startSound();
}

void FFmpegMovie::startSound() {
    if (!m_output || m_soundId >= 0) return;
    bool hasSound;
    {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        hasSound = m_pipe->hasSound;
    }
    if (!hasSound) return;
    lang::Ptr<audio::AudioClip> clip(new MovieSound(m_pipe));
    // On a source of its own, so that a pause silences what is queued at once; through the
    // mixer when the output has none to give.
    const int track = movieOutputSetting().track;
    int id = m_output->playStream(clip, 1.0f, track);
    m_soundStream = id >= 0;
    std::shared_ptr<const audio::AudioOutputImpl::StreamFrames> frames;
    if (m_soundStream) {
        frames = m_output->getImpl()->getStreamFrames(id);
    } else {
        id = m_output->play(clip, 1.0f, false, track);
    }
    if (id < 0) {
        // Nobody takes the sound: the worker drops it rather than fill up and wait.
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        m_pipe->hasSound = false;
        m_pipe->pcmCapacity = 0;
        m_pipe->pcm.clear();
        return;
    }
    m_soundId = id;
    m_clip = clip.get();
    std::lock_guard<std::mutex> guard(m_pipe->lock);
    m_pipe->output = m_output->getImpl().get();
    m_pipe->stream = frames;
    // The sound's clock takes over where the picture stands.
    m_pipe->clockBase = m_position - static_cast<double>(m_pipe->playedConsumed()) / std::max(m_pipe->rate, 1);
    m_wallClock = false;
}

void FFmpegMovie::stopSound() {
    if (m_soundId >= 0 && m_output) {
        if (m_soundStream) {
            m_output->stopStream(m_soundId);
        } else {
            m_output->stop(m_soundId);
        }
    }
    m_soundId = -1;
    m_clip = nullptr;
}

void FFmpegMovie::setPlaybackState(int state) {
    if (m_playbackState == state) return;
    m_playbackState = state;
    if (getObserver()) getObserver()->moviePlaybackStateChanged(this);
}

void FFmpegMovie::play() {
    if (!m_loaded || m_finished || m_playbackState == PLAYBACK_PLAYING) return;
    lang::Ptr<FFmpegMovie> keep(this);
    m_since = m_loop->nowMicros();
    startSound();
    {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        m_pipe->soundRunning = true;
        // Pictures ahead of the clock from its first tick on.
        m_pipe->showing = m_position;
        m_pipe->wake.notify_all();
    }
    // What the pause kept queued plays on from where it stopped.
    if (m_soundStream && m_soundId >= 0) m_output->pauseStream(m_soundId, false);
    setPlaybackState(PLAYBACK_PLAYING);
}

void FFmpegMovie::pause() {
    if (m_playbackState != PLAYBACK_PLAYING) return;
    lang::Ptr<FFmpegMovie> keep(this);
    m_position = getCurrentPlaybackTime();
    m_since = m_loop->nowMicros();
    {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        m_pipe->soundRunning = false;
    }
    // Silent at once: the sound queued ahead stays for the resume.
    if (m_soundStream && m_soundId >= 0) m_output->pauseStream(m_soundId, true);
    setPlaybackState(PLAYBACK_PAUSED);
}

void FFmpegMovie::stop() {
    lang::Ptr<FFmpegMovie> keep(this);
    if (m_playbackState == PLAYBACK_PLAYING) m_position = getCurrentPlaybackTime();
    m_since = m_loop->nowMicros();
    {
        std::lock_guard<std::mutex> guard(m_pipe->lock);
        m_pipe->soundRunning = false;
    }
    // Silent at once: the sound queued ahead stays for the resume.
    if (m_soundStream && m_soundId >= 0) m_output->pauseStream(m_soundId, true);
    if (!m_loaded) {
        release();
        m_started = false;
        m_pipe = std::make_shared<Pipe>();
    }
    setPlaybackState(PLAYBACK_STOPPED);
}

int64_t FFmpegMovie::droppedPictures() const {
    std::lock_guard<std::mutex> guard(m_pipe->lock);
    return m_pipe->dropped;
}

bool FFmpegMovie::workerIdle() const {
    std::lock_guard<std::mutex> guard(m_pipe->lock);
    return m_pipe->waiting && !m_pipe->workerHasWork();
}

bool FFmpegMovie::pictureSize(int& width, int& height) const {
    // The picture shown, once there is one: the stream may change its size
    // midway, and a view would otherwise make its texture twice a frame.
    if (!m_picture.rgba.empty()) {
        width = m_picture.width;
        height = m_picture.height;
        return true;
    }
    if (!m_loaded || m_info.width <= 0 || m_info.height <= 0) return false;
    width = m_info.width;
    height = m_info.height;
    return true;
}

bool FFmpegMovie::currentPicture(Picture& picture) const {
    if (m_picture.rgba.empty()) return false;
    picture.rgba = m_picture.rgba.data();
    picture.width = m_picture.width;
    picture.height = m_picture.height;
    picture.serial = m_serial;
    picture.time = m_picture.time;
    return true;
}

}  // namespace pf
