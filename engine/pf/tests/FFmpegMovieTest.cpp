#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/LoopbackDeviceFactory.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "engine/pf/video/VideoDecoder.h"
#include "testing/Cli.h"
#include "testing/HttpTestServer.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"

namespace {

using pf::FFmpegMovie;
using pf::MovieBackend;
using pf::VideoDecoder;
using pf::VideoError;
using pf::VideoSource;
using testing_support::HttpAnswer;
using testing_support::HttpRecord;
using testing_support::HttpTestServer;
using testing_support::TempDir;
using testing_support::VideoClipOptions;

// Clips made once for the whole program.
struct Clips {
    TempDir dir;
    std::string mp4, end, webm, silent;
    VideoClipOptions mp4Options;
    Clips() {
        std::string error;
        mp4Options.width = 320;
        mp4Options.height = 180;
        mp4Options.seconds = 2;
        mp4 = dir.file("clip.mp4");
        if (!testing_support::makeVideoClip(mp4, mp4Options, error)) ADD_FAILURE() << error;
        VideoClipOptions o = mp4Options;
        o.indexFirst = false;
        o.seconds = 1;
        end = dir.file("index-at-end.mp4");
        if (!testing_support::makeVideoClip(end, o, error)) ADD_FAILURE() << error;
        o = mp4Options;
        o.codec = "vp9";
        o.seconds = 1;
        webm = dir.file("clip.webm");
        if (!testing_support::makeVideoClip(webm, o, error)) ADD_FAILURE() << error;
        o = mp4Options;
        o.toneHz = 0;
        o.seconds = 1;
        silent = dir.file("silent.mp4");
        if (!testing_support::makeVideoClip(silent, o, error)) ADD_FAILURE() << error;
    }
};

const Clips& clips() {
    static Clips c;
    return c;
}

// The picture ffmpeg itself decodes at that time, RGBA.
std::vector<uint8_t> ffmpegFrame(const std::string& clip, double at, int width, int height) {
    std::string out;
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", at);
    const int status = testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", clip, "-ss",
                                                    time, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba",
                                                    "pipe:1"},
                                                   "", &out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.size(), size_t(width) * size_t(height) * 4);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The largest difference of any channel, and the mean one.
void compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int& largest, double& mean) {
    largest = 0;
    double sum = 0;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        largest = std::max(largest, d);
        sum += d;
    }
    mean = a.empty() ? 0 : sum / double(a.size());
}

VideoDecoder::Picture pictureAt(VideoDecoder& decoder, double at) {
    if (at > 0) decoder.seek(at);
    VideoDecoder::Picture picture, next;
    VideoDecoder::Sound sound;
    bool have = false;
    for (;;) {
        const VideoDecoder::Piece piece = decoder.next(next, sound);
        if (piece == VideoDecoder::END) break;
        if (piece != VideoDecoder::PICTURE) continue;
        if (have && next.time > at + 1e-4) break;
        picture = std::move(next);
        have = true;
    }
    return picture;
}

TEST(VideoDecoderTest, ReadsTheStreamsOfAClip) {
    VideoDecoder decoder(VideoSource::openFile(clips().mp4), 44100, 2);
    const VideoDecoder::Info& info = decoder.info();
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 180);
    EXPECT_NEAR(info.duration, 2.0, 0.1);
    EXPECT_NEAR(info.frameRate, 30.0, 0.01);
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.audioCodec, "aac");
    EXPECT_TRUE(decoder.hasSound());
}

// Our decoder's picture against the one the ffmpeg command gives, at several
// times (a key frame, pictures between key frames) and in two formats.
TEST(VideoDecoderTest, PicturesEqualFfmpegsWithinTolerance) {
    struct Case {
        std::string clip;
        double at;
    } cases[] = {{clips().mp4, 0}, {clips().mp4, 0.5}, {clips().mp4, 1.2}, {clips().webm, 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip + " at " + std::to_string(c.at));
        VideoDecoder decoder(VideoSource::openFile(c.clip), 0, 2);
        const VideoDecoder::Picture ours = pictureAt(decoder, c.at);
        ASSERT_EQ(ours.width, 320);
        ASSERT_EQ(ours.height, 180);
        // At the picture's own time: ours is the one on screen at c.at (the
        // last not after it), ffmpeg's the first not before the time it is given.
        const std::vector<uint8_t> theirs = ffmpegFrame(c.clip, ours.time - 5e-4, 320, 180);
        int largest = 0;
        double mean = 0;
        compare(ours.rgba, theirs, largest, mean);
        // Both convert the same decoded picture; only the colour scaler's rounding and filter differ.
        EXPECT_LE(largest, 24);
        EXPECT_LT(mean, 1.5);
    }
}

TEST(VideoDecoderTest, PicturesShowTheClipAsItWasMade) {
    VideoDecoder decoder(VideoSource::openFile(clips().mp4), 0, 2);
    const VideoDecoder::Picture p = pictureAt(decoder, 1.0);
    EXPECT_NEAR(p.time, 1.0, 1e-3);
    int largest = 0;
    double mean = 0;
    compare(p.rgba, testing_support::videoClipFrame(clips().mp4Options, 30), largest, mean);
    EXPECT_LT(mean, 4.0);
}

TEST(VideoDecoderTest, SoundIsTheClipsToneAtTheAskedRate) {
    VideoDecoder decoder(VideoSource::openFile(clips().mp4), 22050, 1);
    VideoDecoder::Picture picture;
    VideoDecoder::Sound sound;
    std::vector<int16_t> all;
    for (VideoDecoder::Piece p; (p = decoder.next(picture, sound)) != VideoDecoder::END;)
        if (p == VideoDecoder::SOUND) all.insert(all.end(), sound.samples.begin(), sound.samples.end());
    EXPECT_NEAR(double(all.size()) / 22050, 2.0, 0.1);
    // Crossings of zero in the middle second: a 440 Hz tone crosses 880 times.
    int crossings = 0;
    for (size_t i = 22050 / 2 + 1; i < 22050 * 3 / 2 && i < all.size(); ++i)
        if ((all[i - 1] < 0) != (all[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 880, 10);
}

// Bytes that are no video, cut short or damaged end in a FORMAT error, never
// a hang or a crash.
TEST(VideoDecoderTest, BadInputIsAFormatError) {
    const std::string good = testing_support::readFile(clips().mp4);
    std::string damaged = good;
    for (size_t i = 4096; i < damaged.size(); i += 97) damaged[i] = char(damaged[i] ^ 0x5a);
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;  // the header may survive; then decoding must end
    } cases[] = {{"empty", "", false},
                 {"text", std::string(5000, 'x'), false},
                 {"png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2000, '\0'), false},
                 {"header only", good.substr(0, 2000), true},
                 {"half", good.substr(0, good.size() / 2), true},
                 {"damaged", damaged, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            VideoDecoder decoder(VideoSource::openMemory(c.bytes), 44100, 2);
            VideoDecoder::Picture picture;
            VideoDecoder::Sound sound;
            int pieces = 0;
            while (decoder.next(picture, sound) != VideoDecoder::END && pieces < 100000) ++pieces;
            EXPECT_LT(pieces, 100000);
            EXPECT_TRUE(c.opens);
        } catch (const VideoError& e) {
            EXPECT_EQ(e.kind(), VideoError::FORMAT) << e.what();
        }
    }
}

// --- the movie on the host's loop --------------------------------------------------------------

struct Watch : MovieBackend::Observer {
    std::vector<std::string> log;
    int reason = -1;
    MovieBackend::Error error;
    bool playWhenReady = true;
    void movieLoadStateChanged(MovieBackend* movie) override {
        log.push_back("load " + std::to_string(movie->getLoadState()));
        if (playWhenReady && (movie->getLoadState() & MovieBackend::LOAD_STATE_PLAYABLE)) movie->play();
    }
    void moviePlaybackStateChanged(MovieBackend* movie) override {
        log.push_back("state " + std::to_string(movie->getPlaybackState()));
    }
    void moviePlaybackDidFinish(MovieBackend*, int r, const MovieBackend::Error* e) override {
        reason = r;
        if (e) error = *e;
        log.push_back("finish " + std::to_string(r));
    }
};

struct MovieFixture : ::testing::Test {
    framework::MainLoop loop;
    Watch watch;
    lang::Ptr<FFmpegMovie> movie;

    void open(const std::string& source) {
        movie = new FFmpegMovie(source);
        movie->setObserver(&watch);
        movie->prepareToPlay();
    }
    // Turns until done or a generous bound of real time passes (a hang fails).
    template <class F>
    bool turnUntil(F done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loop.turn(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void TearDown() override {
        if (movie) movie->setObserver(nullptr);
    }
};

TEST_F(MovieFixture, PlaysAFileToTheEndShowingItsPictures) {
    open(clips().mp4);
    uint64_t shown = 0, last = 0;
    ASSERT_TRUE(turnUntil([&] {
        MovieBackend::Picture p;
        if (movie->currentPicture(p) && p.serial != last) {
            last = p.serial;
            ++shown;
        }
        return watch.reason >= 0;
    }));
    EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ENDED);
    EXPECT_EQ(watch.log.front(), "load 3");
    EXPECT_EQ(watch.log.back(), "finish 0");
    EXPECT_NEAR(movie->getDuration(), 2.0, 0.1);
    EXPECT_NEAR(movie->getCurrentPlaybackTime(), movie->getDuration(), 1e-6);
    EXPECT_EQ(movie->getPlaybackState(), MovieBackend::PLAYBACK_STOPPED);
    // Without sound output the loop's clock paces it; a frame may be skipped, most are shown.
    EXPECT_GT(shown, 20u);
    MovieBackend::Picture p;
    ASSERT_TRUE(movie->currentPicture(p));
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 180);
}

TEST_F(MovieFixture, SeekWhilePausedShowsThePictureThere) {
    watch.playWhenReady = false;
    open(clips().mp4);
    ASSERT_TRUE(turnUntil([&] { return movie->getLoadState() != 0; }));
    movie->setCurrentPlaybackTime(1.0);
    MovieBackend::Picture p;
    ASSERT_TRUE(turnUntil([&] { return movie->currentPicture(p); }));
    EXPECT_DOUBLE_EQ(movie->getCurrentPlaybackTime(), 1.0);
    std::vector<uint8_t> shown(p.rgba, p.rgba + size_t(p.width) * size_t(p.height) * 4);
    int largest = 0;
    double mean = 0;
    compare(shown, testing_support::videoClipFrame(clips().mp4Options, 30), largest, mean);
    EXPECT_LT(mean, 4.0);
    // Paused, it stays there.
    for (int i = 0; i < 20; ++i) loop.turn(false);
    EXPECT_DOUBLE_EQ(movie->getCurrentPlaybackTime(), 1.0);
    movie->play();
    EXPECT_EQ(movie->getPlaybackState(), MovieBackend::PLAYBACK_PLAYING);
    movie->pause();
    EXPECT_EQ(movie->getPlaybackState(), MovieBackend::PLAYBACK_PAUSED);
    EXPECT_GE(movie->getCurrentPlaybackTime(), 1.0);
    movie->play();
    ASSERT_TRUE(turnUntil([&] { return watch.reason >= 0; }));
    EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ENDED);
}

// Played a while, paused, then moved: the picture at the new time shows
// while the movie stays paused, not the one it stood on.
TEST_F(MovieFixture, SeekAfterPlayingWhilePausedShowsThePictureThere) {
    open(clips().mp4);
    MovieBackend::Picture p;
    ASSERT_TRUE(turnUntil([&] { return movie->currentPicture(p) && p.time >= 0.3; }));
    movie->pause();
    ASSERT_EQ(movie->getPlaybackState(), MovieBackend::PLAYBACK_PAUSED);
    for (double to : {1.5, 0.2}) {
        SCOPED_TRACE(to);
        movie->setCurrentPlaybackTime(to);
        EXPECT_TRUE(turnUntil([&] { return movie->currentPicture(p) && std::abs(p.time - to) < 1e-3; }, 10))
            << "the picture shown is at " << p.time;
        EXPECT_EQ(movie->getPlaybackState(), MovieBackend::PLAYBACK_PAUSED);
        EXPECT_DOUBLE_EQ(movie->getCurrentPlaybackTime(), to);
        std::vector<uint8_t> shown(p.rgba, p.rgba + size_t(p.width) * size_t(p.height) * 4);
        int largest = 0;
        double mean = 0;
        compare(shown, testing_support::videoClipFrame(clips().mp4Options, int(std::lround(to * 30))), largest, mean);
        EXPECT_LT(mean, 4.0);
    }
}

// The picture follows the sound the device has played, not the sound
// handed to the mixer: on a loopback device that plays only what the test
// renders, the clock stands while the output's queue of silence plays out,
// then counts the movie's frames played.
TEST_F(MovieFixture, TheClockFollowsTheSoundPlayed) {
    lang::Ptr<audio::LoopbackDeviceFactory> devices(new audio::LoopbackDeviceFactory());
    lang::Ptr<audio::AudioOutput> output(new audio::AudioOutput(audio::AudioConfiguration(2, 16, 44100), devices));
    ASSERT_TRUE(output->startOutput());
    ALCdevice* device = devices->getDevices().at(0);
    const int64_t bufferFrames = output->getImpl()->getBufferBytes() / 4;
    std::vector<int16_t> block(size_t(bufferFrames) * 2);
    // Renders one buffer once the output has queued it and one more, so the queue never runs dry.
    // Queued, not mixed: the refill mixes its blocks before it queues them, and a render between
    // the two would play the source dry.
    // The movie's own source, when it has one, started before any render: the same count.
    auto queuedFrames = [&] {
        const audio::AudioOutputStatistics s = output->getStatistics();
        const int64_t refills = s.streams == 0 ? s.refills : std::min(s.refills, s.streamRefills);
        return (audio::AudioOutputImpl::BUFFER_COUNT + refills) * bufferFrames;
    };
    int64_t rendered = 0;
    auto render = [&](int64_t frames) {
        for (int64_t done = 0; done < frames; done += bufferFrames) {
            ASSERT_TRUE(turnUntil([&] { return queuedFrames() - rendered >= 2 * bufferFrames; }))
                << "queued " << queuedFrames() << ", rendered " << rendered;
            audio::LoopbackDeviceFactory::render(device, block.data(), int(bufferFrames));
            rendered += bufferFrames;
        }
        if (HasFatalFailure()) return;
        // The refill thread reads the source's position after the frames played (to within a buffer).
        turnUntil([&] { return output->getPlayedFrames() >= rendered - bufferFrames; }, 2);
    };
    FFmpegMovie::setAudioOutput(output.get());
    open(clips().mp4);
    ASSERT_TRUE(turnUntil([&] { return movie->getPlaybackState() == MovieBackend::PLAYBACK_PLAYING; }));
    ASSERT_TRUE(movie->playsSound());
    MovieBackend::Picture p;
    ASSERT_TRUE(turnUntil([&] { return movie->currentPicture(p); }));
    // The worker decodes its second of sound ahead meanwhile.
    for (int i = 0; i < 100; ++i) {
        loop.turn(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The queue of silence read before the worker had sound, and the first reads of the movie.
    const int64_t before = output->getMixedFrames();
    render(before);
    EXPECT_LT(movie->getCurrentPlaybackTime(), 0.03);
    // A third of a second played since: the clock moved, and is never ahead of what played (the
    // mixer holds a quarter of a second more than that).
    render(14336);
    EXPECT_LE(movie->getCurrentPlaybackTime(), double(output->getPlayedFrames() - before) / 44100 + 0.01);
    EXPECT_GT(movie->getCurrentPlaybackTime(), 0.1);
    EXPECT_EQ(output->getStatistics().restarts, 0) << "the source ran dry";
    movie->setObserver(nullptr);
    movie = nullptr;
    FFmpegMovie::setAudioOutput(nullptr);
    output->stopOutput();
}

// A pause silences the movie at once, the sound it had queued kept: on a
// loopback device that plays only what the test renders, no tone comes after
// the pause and the clock stands; on resume the tone comes back at once and
// the clock goes on from where it stood, at the pace of what plays.
TEST_F(MovieFixture, PauseSilencesTheSoundAtOnceAndResumeGoesOnFromThere) {
    lang::Ptr<audio::LoopbackDeviceFactory> devices(new audio::LoopbackDeviceFactory());
    lang::Ptr<audio::AudioOutput> output(new audio::AudioOutput(audio::AudioConfiguration(2, 16, 44100), devices));
    ASSERT_TRUE(output->startOutput());
    ALCdevice* device = devices->getDevices().at(0);
    const int64_t bufferFrames = output->getImpl()->getBufferBytes() / 4;
    const int64_t queue = audio::AudioOutputImpl::BUFFER_COUNT * bufferFrames;
    std::vector<int16_t> block(size_t(bufferFrames) * 2);
    // Frames rendered, and those of them the movie's own source played (it starts with the
    // movie's play, and stands while paused).
    int64_t rendered = 0, renderedPlaying = -1;
    bool paused = false;
    // One buffer, once every source has it and one more queued (so none runs dry), after
    // which the output's thread has seen it played; the loudest sample of the left channel
    // from frame from on.
    auto render = [&](int from = 0) -> int {
        const bool streamPlays = renderedPlaying >= 0 && !paused;
        EXPECT_TRUE(turnUntil([&] {
            const audio::AudioOutputStatistics s = output->getStatistics();
            if (queue + s.refills * bufferFrames - rendered < 2 * bufferFrames) return false;
            return !streamPlays || s.streams == 0 ||
                   queue + s.streamRefills * bufferFrames - renderedPlaying >= 2 * bufferFrames;
        })) << "a source runs dry";
        audio::LoopbackDeviceFactory::render(device, block.data(), int(bufferFrames));
        rendered += bufferFrames;
        if (streamPlays) renderedPlaying += bufferFrames;
        EXPECT_TRUE(turnUntil([&] { return output->getPlayedFrames() >= rendered; }, 10));
        int peak = 0;
        for (size_t i = size_t(from) * 2; i < block.size(); i += 2) peak = std::max(peak, std::abs(int(block[i])));
        return peak;
    };
    FFmpegMovie::setAudioOutput(output.get());
    open(clips().mp4);
    ASSERT_TRUE(turnUntil([&] { return movie->getPlaybackState() == MovieBackend::PLAYBACK_PLAYING; }));
    ASSERT_TRUE(movie->playsSound());
    renderedPlaying = 0;
    // The tone has begun, and plays a little while.
    int tone = 0;
    for (int i = 0; i < 400 && tone < 4; ++i)
        if (render() > 2000) ++tone;
    ASSERT_EQ(tone, 4) << "no tone";
    ASSERT_FALSE(HasFailure());
    movie->pause();
    paused = true;
    const double pausedAt = movie->getCurrentPlaybackTime();
    EXPECT_GT(pausedAt, 0.1);
    // Silence after the millisecond the device fades a stopping source out over, and well past
    // what the output holds queued.
    EXPECT_LT(render(88), 100) << "the tone plays on after the pause";
    for (int i = 0; i < 11; ++i) EXPECT_LT(render(), 100) << "buffer " << i + 1 << " after the pause";
    const double stood = movie->getCurrentPlaybackTime();
    // The output's thread saw the last frames before the pause up to a buffer late.
    EXPECT_NEAR(stood, pausedAt, double(bufferFrames) / 44100 + 1e-3);
    movie->play();
    paused = false;
    EXPECT_GT(render(), 2000) << "the tone does not come back at once";
    for (int i = 0; i < 9; ++i) EXPECT_GT(render(), 2000);
    EXPECT_NEAR(movie->getCurrentPlaybackTime() - stood, 10.0 * double(bufferFrames) / 44100,
                double(bufferFrames) / 44100 + 1e-3);
    EXPECT_EQ(output->getStatistics().restarts, 0);
    movie->setObserver(nullptr);
    movie = nullptr;
    FFmpegMovie::setAudioOutput(nullptr);
    output->stopOutput();
}

// A sound that ends before the pictures (shortly before, or so early that
// the pictures ahead fill their room with no sound among them) hands the
// clock to the loop where it stood: the movie plays its last pictures at
// their pace and ends.
TEST_F(MovieFixture, PlaysOnToTheEndWhenTheSoundEndsFirst) {
    // A real-time device without a sound card.
    setenv("ALSOFT_DRIVERS", "null", 0);
    lang::Ptr<audio::AudioOutput> output(new audio::AudioOutput(audio::AudioConfiguration(2, 16, 44100)));
    ASSERT_TRUE(output->startOutput());
    FFmpegMovie::setAudioOutput(output.get());
    TempDir dir;
    struct Case {
        const char* name;
        double toneSeconds;
    } cases[] = {{"tone ends near the end", 2.5}, {"tone ends early", 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoClipOptions o;
        o.width = 160;
        o.height = 90;
        o.seconds = 3;
        o.toneSeconds = c.toneSeconds;
        const std::string clip = dir.file(std::string(c.name) + ".mp4");
        std::string error;
        ASSERT_TRUE(testing_support::makeVideoClip(clip, o, error)) << error;
        watch = Watch();
        open(clip);
        const auto start = std::chrono::steady_clock::now();
        MovieBackend::Picture p;
        double lastShown = -1;
        bool sounded = false;
        ASSERT_TRUE(turnUntil(
            [&] {
                if (movie->currentPicture(p)) lastShown = p.time;
                sounded = sounded || movie->playsSound();
                return watch.reason >= 0;
            },
            15))
            << "the picture stands at " << lastShown << ", the clock at " << movie->getCurrentPlaybackTime();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(sounded);
        EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ENDED);
        EXPECT_NEAR(lastShown, 3.0 - 1.0 / 30, 0.05);
        EXPECT_NEAR(movie->getCurrentPlaybackTime(), 3.0, 0.1);
        // Paced, not rushed through once the sound ended.
        EXPECT_GT(took, 2.5);
        movie->setObserver(nullptr);
        movie = nullptr;
    }
    FFmpegMovie::setAudioOutput(nullptr);
    output->stopOutput();
}

// A clip of more pictures a second than the movie ticks plays at its pace:
// each tick shows the picture due then, those between go unshown, and the
// play ends when the clock reaches the clip's end. The loop's clock steps a
// tick per turn, and each turn waits until the worker holds all it may.
TEST_F(MovieFixture, MorePicturesThanTicksPlayAtTheirPaceDroppingTheRest) {
    TempDir dir;
    VideoClipOptions o;
    o.width = 64;
    o.height = 36;
    o.fps = 1000;
    o.seconds = 1;
    const std::string clip = dir.file("fast.mp4");
    std::string error;
    ASSERT_TRUE(testing_support::makeVideoClip(clip, o, error)) << error;
    loop.useManualClock(10000);
    open(clip);
    ASSERT_TRUE(turnUntil([&] { return movie->getPlaybackState() == MovieBackend::PLAYBACK_PLAYING; }));
    const uint64_t start = loop.nowMicros();
    auto idle = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!movie->workerIdle()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    double worstLag = 0, worstAt = 0, endedAt = -1;
    MovieBackend::Picture p;
    for (int turn = 0; turn < 300 && watch.reason < 0; ++turn) {
        ASSERT_TRUE(idle()) << "the worker never waits";
        loop.turn(false);
        const double clock = double(loop.nowMicros() - start) / 1e6;
        if (watch.reason >= 0) {
            endedAt = clock;
            break;
        }
        ASSERT_TRUE(movie->currentPicture(p));
        EXPECT_LE(p.time, clock + 1e-3);
        if (clock - p.time > worstLag) {
            worstLag = clock - p.time;
            worstAt = clock;
        }
    }
    EXPECT_LT(worstLag, 1.5e-3) << "the picture at " << worstAt << " s was " << worstLag << " s old";
    EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ENDED);
    EXPECT_GE(endedAt, 1.0 - 1e-3);
    EXPECT_LE(endedAt, 1.0 + 0.02);
    EXPECT_GT(movie->droppedPictures(), 500);
}

TEST_F(MovieFixture, StartsAtTheInitialTime) {
    movie = new FFmpegMovie(clips().mp4);
    movie->setObserver(&watch);
    movie->setInitialPlaybackTime(1.5);
    movie->prepareToPlay();
    ASSERT_TRUE(turnUntil([&] { return watch.reason >= 0; }));
    EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ENDED);
}

// What an address or a file gives: the error's code says whether the
// network or the bytes failed.
TEST_F(MovieFixture, FailuresReportTheirError) {
    HttpTestServer server;
    server.route("GET", "/gone.mp4", {HttpAnswer::code(404, "gone")});
    server.route("GET", "/stalled.mp4", {HttpAnswer::text("late").after(std::chrono::milliseconds(5000))});
    server.start();
    TempDir dir;
    testing_support::writeFile(dir.file("text.mp4"), "no video at all");
    VideoSource::HttpOptions& options = VideoSource::defaultHttpOptions();
    const VideoSource::HttpOptions saved = options;
    options.timeoutMs = 800;
    struct Case {
        std::string source;
        int code;
    } cases[] = {{dir.file("missing.mp4"), FFmpegMovie::ERROR_NOT_PLAYABLE},
                 {dir.file("text.mp4"), FFmpegMovie::ERROR_NOT_PLAYABLE},
                 {dir.path(), FFmpegMovie::ERROR_NOT_PLAYABLE},
                 {server.url("/gone.mp4"), MovieBackend::ERROR_NOT_CONNECTED},
                 {server.url("/stalled.mp4"), MovieBackend::ERROR_NOT_CONNECTED},
                 {"http://192.0.2.1/far.mp4", MovieBackend::ERROR_NOT_CONNECTED},
                 {"ftp://127.0.0.1/clip.mp4", FFmpegMovie::ERROR_NOT_PLAYABLE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        watch = Watch();
        open(c.source);
        ASSERT_TRUE(turnUntil([&] { return watch.reason >= 0; }));
        EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ERROR);
        EXPECT_EQ(watch.error.domain, MovieBackend::MEDIA_PLAYER_ERROR_DOMAIN);
        EXPECT_EQ(watch.error.code, c.code);
        movie->setObserver(nullptr);
    }
    options = saved;
}

// A stream longer than the player takes (sent whole or range after range,
// with no end in sight) and one whose server stops sending midway end the
// movie with an error, each within the time-out, never with a hang or with
// reading on.
TEST_F(MovieFixture, AStreamWithoutEndOrCutMidwayEndsWithAnError) {
    const std::string clip = testing_support::readFile(clips().mp4);
    HttpTestServer server;
    // The clip, then more of it for ever, read whole (the range ignored).
    std::vector<std::string> pieces(48, std::string(64 * 1024, '\0'));
    pieces[0] = clip;
    server.route("GET", "/whole.mp4", {HttpAnswer::pieces(pieces)});
    // Every range answered, of a stream whose size nobody knows.
    server.route("GET", "/ranges.mp4", [&](const HttpRecord& r) {
        const std::string range = r.header("Range");
        long long from = 0, to = 0;
        if (std::sscanf(range.c_str(), "bytes=%lld-%lld", &from, &to) != 2 || to < from) return HttpAnswer::code(400);
        std::string body(size_t(to - from + 1), '\x47');
        for (size_t i = 0; i < body.size() && size_t(from) + i < clip.size(); ++i) body[i] = clip[size_t(from) + i];
        HttpAnswer a = HttpAnswer::text(body, "video/mp4");
        a.status = 206;
        return a.header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/*");
    });
    // The clip's first bytes, then nothing more.
    server.route("GET", "/cut.mp4",
                 {HttpAnswer::pieces({clip.substr(0, 16 * 1024), clip.substr(16 * 1024)}, std::chrono::seconds(20))});
    server.start();
    VideoSource::HttpOptions& options = VideoSource::defaultHttpOptions();
    const VideoSource::HttpOptions saved = options;
    options.timeoutMs = 800;
    options.maxBytes = 1 << 20;
    options.chunkBytes = 64 * 1024;
    struct Case {
        const char* path;
        int code;
    } cases[] = {{"/whole.mp4", FFmpegMovie::ERROR_NOT_PLAYABLE},
                 {"/ranges.mp4", FFmpegMovie::ERROR_NOT_PLAYABLE},
                 {"/cut.mp4", MovieBackend::ERROR_NOT_CONNECTED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        watch = Watch();
        open(server.url(c.path));
        ASSERT_TRUE(turnUntil([&] { return watch.reason >= 0; }, 15));
        EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ERROR);
        EXPECT_EQ(watch.error.code, c.code);
        movie->setObserver(nullptr);
        movie = nullptr;
    }
    options = saved;
    // Range after range stopped at the player's bound.
    size_t asked = 0;
    for (const HttpRecord& r : server.journal())
        if (r.path == "/ranges.mp4") ++asked;
    EXPECT_LE(asked, size_t((1 << 20) / (64 * 1024)) + 2);
}

// Pictures that change their size midway (segments joined): the size the
// movie tells is that of the picture shown, which a view makes its texture
// for, not the one the header told.
TEST_F(MovieFixture, ThePictureSizeFollowsAChangeMidway) {
    TempDir dir;
    std::string joined;
    for (int i = 0; i < 2; ++i) {
        VideoClipOptions o;
        o.width = i == 0 ? 64 : 96;
        o.height = i == 0 ? 36 : 54;
        o.seconds = 0.5;
        o.container = "mpegts";
        o.startSeconds = 0.5 * i;
        std::string error;
        ASSERT_TRUE(testing_support::makeVideoClip(dir.file("part.ts"), o, error)) << error;
        joined += testing_support::readFile(dir.file("part.ts"));
    }
    testing_support::writeFile(dir.file("joined.ts"), joined);
    open(dir.file("joined.ts"));
    std::vector<std::string> sizes;
    ASSERT_TRUE(turnUntil([&] {
        MovieBackend::Picture p;
        int w = 0, h = 0;
        if (movie->currentPicture(p) && movie->pictureSize(w, h)) {
            EXPECT_EQ(w, p.width);
            EXPECT_EQ(h, p.height);
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
        }
        return watch.reason >= 0;
    }));
    EXPECT_EQ(watch.reason, MovieBackend::FINISH_PLAYBACK_ENDED);
    EXPECT_EQ(sizes, (std::vector<std::string>{"64x36", "96x54"}));
}

// A movie released while its worker waits on a server leaves nothing that
// reports: the worker is cancelled.
TEST_F(MovieFixture, ReleasedWhileLoadingReportsNothing) {
    HttpTestServer server;
    server.route("GET", "/slow.mp4", {HttpAnswer::text("late").after(std::chrono::milliseconds(3000))});
    server.start();
    open(server.url("/slow.mp4"));
    for (int i = 0; i < 10; ++i) loop.turn(false);
    movie->setObserver(nullptr);
    movie = nullptr;
    for (int i = 0; i < 10; ++i) loop.turn(false);
    EXPECT_TRUE(watch.log.empty());
}

// Released while its header is still arriving (the decoder not yet made),
// the movie's worker is cancelled at once, not after the request's time-out.
TEST_F(MovieFixture, ReleasedWhileTheHeaderArrivesEndsItsWorker) {
    // Workers of earlier tests end first: the count is the process's.
    ASSERT_TRUE(turnUntil([] { return FFmpegMovie::runningWorkers() == 0; }, 15));
    const std::string head = testing_support::readFile(clips().mp4).substr(0, 4096);
    HttpTestServer server;
    // The first bytes, then nothing for longer than the test waits.
    server.route("GET", "/stalls.mp4", {HttpAnswer::pieces({head, head}, std::chrono::milliseconds(30000))});
    server.start();
    open(server.url("/stalls.mp4"));
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::milliseconds(5000)));
    for (int i = 0; i < 20; ++i) {
        loop.turn(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(movie->getLoadState(), 0);
    ASSERT_EQ(FFmpegMovie::runningWorkers(), 1);
    movie->setObserver(nullptr);
    const auto released = std::chrono::steady_clock::now();
    movie = nullptr;
    while (FFmpegMovie::runningWorkers() > 0 && std::chrono::steady_clock::now() - released < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
    EXPECT_EQ(FFmpegMovie::runningWorkers(), 0);
    // The HTTP client looks at its cancel flag about once a second while nothing arrives.
    EXPECT_LT(took, 2.0);
    EXPECT_TRUE(watch.log.empty());
}

// The sound reaches OpenAL: through its wave back end the recording holds
// the clip's tone for the clip's length.
TEST(MovieSoundTest, TheToneReachesTheAudioOutput) {
    TempDir dir;
    const std::string conf = dir.file("alsoft.conf"), out = dir.file("out.wav");
    testing_support::writeFile(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                     "frequency = 44100\n[wave]\nfile = " + out + "\n");
    const testing_support::CliRun run = testing_support::runTessel(
        {"video", "play", clips().mp4}, {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("with sound"), std::string::npos) << run.out;
    const std::string wav = testing_support::readFile(out);
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<int16_t> s((wav.size() - data - 8) / 2);
    std::memcpy(s.data(), wav.data() + data + 8, s.size() * 2);
    // The sounding stretch of the left channel.
    long first = -1, lastLoud = -1;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        if (std::abs(int(s[i])) > 2000) {
            if (first < 0) first = long(i / 2);
            lastLoud = long(i / 2);
        }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(double(lastLoud - first) / 44100, 2.0, 0.1);
    // The pitch, from the sign changes in 10 ms blocks that are tone from
    // end to end (every 1 ms of a 440 Hz tone reaches near its peak): a
    // starved machine leaves gaps of near-silence in the recording (the wave
    // device runs on the wall clock), which are neither tone nor crossings,
    // and moves the pitch by up to 2 %; a wrong rate moves it by 8 % or more.
    const long block = 441, part = 44;
    long crossings = 0, blocks = 0;
    for (long b = first; b + block <= lastLoud; b += block) {
        bool tone = true;
        for (long p = b; p < b + block && tone; p += part) {
            int peak = 0;
            for (long i = p; i < std::min(p + part, b + block); ++i) peak = std::max(peak, std::abs(int(s[size_t(i) * 2])));
            tone = peak > 2000;
        }
        if (!tone) continue;
        ++blocks;
        for (long i = b + 1; i < b + block; ++i)
            if ((s[size_t(i - 1) * 2] < 0) != (s[size_t(i) * 2] < 0)) ++crossings;
    }
    ASSERT_GT(blocks, 100);
    EXPECT_NEAR(double(crossings) / 2 / (double(blocks) * block / 44100), 440.0, 13.0);
}

}  // namespace

namespace {

// The sound follows its own times: a stretch of 1.3 s without sound (two
// segments joined, the second's tone starting 1.3 s after its pictures)
// plays as silence, and the tone after it comes at its time, not at once.
// The wave back end records on the wall clock: a starved machine only
// lengthens a silence, never shortens it.
TEST(MovieSoundTest, AGapInTheSoundPlaysAsSilence) {
    TempDir dir;
    VideoClipOptions first;
    first.width = 64;
    first.height = 36;
    first.seconds = 1;
    first.container = "mpegts";
    VideoClipOptions second = first;
    second.seconds = 2;
    second.startSeconds = 1;
    second.toneStartSeconds = 1.3;
    std::string error;
    ASSERT_TRUE(testing_support::makeVideoClip(dir.file("a.ts"), first, error)) << error;
    ASSERT_TRUE(testing_support::makeVideoClip(dir.file("b.ts"), second, error)) << error;
    testing_support::writeFile(dir.file("gap.ts"),
                               testing_support::readFile(dir.file("a.ts")) + testing_support::readFile(dir.file("b.ts")));
    const std::string conf = dir.file("alsoft.conf"), out = dir.file("out.wav");
    testing_support::writeFile(conf, "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                     "frequency = 44100\n[wave]\nfile = " + out + "\n");
    const testing_support::CliRun run = testing_support::runTessel(
        {"video", "play", dir.file("gap.ts")}, {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string wav = testing_support::readFile(out);
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<int16_t> s((wav.size() - data - 8) / 2);
    std::memcpy(s.data(), wav.data() + data + 8, s.size() * 2);
    // The loud stretches of the left channel, in 10 ms blocks.
    const size_t block = 441;
    std::vector<bool> loud;
    for (size_t b = 0; (b + 1) * block * 2 <= s.size(); ++b) {
        int peak = 0;
        for (size_t i = b * block; i < (b + 1) * block; ++i) peak = std::max(peak, std::abs(int(s[i * 2])));
        loud.push_back(peak > 2000);
    }
    const auto firstLoud = std::find(loud.begin(), loud.end(), true);
    ASSERT_NE(firstLoud, loud.end());
    const size_t begin = size_t(firstLoud - loud.begin());
    size_t end = loud.size();
    while (end > begin && !loud[end - 1]) --end;
    size_t longestQuiet = 0, quiet = 0, tone = 0;
    for (size_t b = begin; b < end; ++b) {
        quiet = loud[b] ? 0 : quiet + 1;
        longestQuiet = std::max(longestQuiet, quiet);
        if (loud[b]) ++tone;
    }
    EXPECT_GE(longestQuiet, 120u) << "the longest silence within the sound, in 10 ms";
    // About 1 s of tone, then 0.7 s.
    EXPECT_GE(tone, 150u);
    EXPECT_LE(tone, 190u);
}

}  // namespace
