// Streams that change on the way or that the decoder must not trust:
// segments joined one after another whose sound changes its channels or
// rate, pictures that claim a size far beyond the player's, sound that
// starts after the pictures, files cut short, and seeks in files with few
// or no index entries. Clips are made by our own tool (testing/VideoClip).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/pf/video/VideoDecoder.h"
#include "testing/ChildUsage.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"

namespace {

using pf::VideoDecoder;
using pf::VideoError;
using pf::VideoSource;
using testing_support::TempDir;
using testing_support::VideoClipOptions;

std::string makeClip(const TempDir& dir, const std::string& name, const VideoClipOptions& o) {
    std::string error;
    const std::string path = dir.file(name);
    if (!testing_support::makeVideoClip(path, o, error)) {
        ADD_FAILURE() << name << ": " << error;
        return std::string();
    }
    return testing_support::readFile(path);
}

// One-second MPEG-TS segments, each going on where the one before ended, joined as `cat` joins them.
std::string joinedSegments(const TempDir& dir, std::vector<VideoClipOptions> segments, double leap = 0) {
    std::string all;
    for (size_t i = 0; i < segments.size(); ++i) {
        VideoClipOptions& o = segments[i];
        o.width = 64;
        o.height = 36;
        o.fps = 25;
        o.seconds = 1;
        o.container = "mpegts";
        // Each going on from the one before, or leaping by `leap` (back to 0 when it is negative).
        o.startSeconds = leap < 0 ? 0 : double(i) * (1 + leap);
        all += makeClip(dir, "segment" + std::to_string(i) + ".ts", o);
    }
    return all;
}

struct Decoded {
    std::vector<double> pictureTimes;
    std::vector<int16_t> left;  // the left channel at 44.1 kHz, placed by the sound's own times
    double soundSeconds = 0;    // all the sound handed out
    double firstSound = -1;
};

Decoded decodeAll(VideoDecoder& decoder) {
    Decoded d;
    VideoDecoder::Picture picture;
    VideoDecoder::Sound sound;
    for (VideoDecoder::Piece p; (p = decoder.next(picture, sound)) != VideoDecoder::END;) {
        if (p == VideoDecoder::PICTURE) {
            d.pictureTimes.push_back(picture.time);
            continue;
        }
        const size_t frames = sound.samples.size() / 2;
        d.soundSeconds += double(frames) / 44100;
        if (!std::isfinite(sound.time)) continue;
        if (d.firstSound < 0) d.firstSound = sound.time;
        const long at = std::lround(sound.time * 44100);
        if (at < 0 || at > 600L * 44100) continue;
        if (d.left.size() < size_t(at) + frames) d.left.resize(size_t(at) + frames);
        for (size_t i = 0; i < frames; ++i) d.left[size_t(at) + i] = sound.samples[i * 2];
    }
    return d;
}

// Sign changes of the left channel from `from` to `to` seconds, per second, halved: the tone's pitch.
double pitch(const Decoded& d, double from, double to) {
    const size_t a = size_t(from * 44100), b = std::min(d.left.size(), size_t(to * 44100));
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i)
        if ((d.left[i - 1] < 0) != (d.left[i] < 0)) ++crossings;
    return b > a ? crossings / 2.0 / (double(b - a) / 44100) : 0;
}

// The sound changes its channels, its rate or both between segments: it
// plays on at its pitch and for its length, each segment in its place.
TEST(VideoStreamChange, SoundThatChangesItsChannelsOrRateMidwayPlaysAtItsPitchInItsPlace) {
    TempDir dir;
    auto segment = [](int channels, int rate) {
        VideoClipOptions o;
        o.channels = channels;
        o.sampleRate = rate;
        return o;
    };
    struct Case {
        const char* name;
        std::vector<VideoClipOptions> segments;
    } cases[] = {
        {"stereo then mono", {segment(2, 44100), segment(1, 44100)}},
        {"six channels, one, six", {segment(6, 48000), segment(1, 48000), segment(6, 48000)}},
        {"44.1 kHz then 8 kHz", {segment(2, 44100), segment(2, 8000)}},
        {"mono 8 kHz then stereo 48 kHz", {segment(1, 8000), segment(2, 48000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = joinedSegments(dir, c.segments);
        ASSERT_FALSE(bytes.empty());
        VideoDecoder decoder(VideoSource::openMemory(bytes), 44100, 2);
        const Decoded d = decodeAll(decoder);
        const double seconds = double(c.segments.size());
        EXPECT_NEAR(double(d.pictureTimes.size()), seconds * 25, 2);
        // Each segment's encoder adds its delay and padding (1024 samples
        // each, 0.13 s at 8 kHz), as the ffmpeg command also plays them.
        EXPECT_NEAR(d.soundSeconds, seconds, 0.1 * seconds);
        for (size_t i = 0; i < c.segments.size(); ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            EXPECT_NEAR(pitch(d, double(i) + 0.2, double(i) + 0.8), 440.0, 8.0);
        }
    }
}

// Pictures that claim 15360 x 15360 (their slices cover a small picture, so
// the file stays small) are refused before the decoder allocates them: from
// the start, and after a stretch of small pictures. The child that reads
// them grows by little.
TEST(VideoStreamChange, PicturesTooLargeAreRefusedBeforeTheyAreDecoded) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer starts no threads in a forked child";
#endif
    TempDir dir;
    VideoClipOptions o;
    o.width = 64;
    o.height = 64;
    o.fps = 10;
    o.seconds = 1;
    o.container = "h264";
    const std::string small = makeClip(dir, "small.h264", o);
    ASSERT_FALSE(small.empty());
    std::string huge = small;
    ASSERT_TRUE(testing_support::setH264PictureSize(huge, 15360, 15360));
    // Small pictures for longer than the header's analysis reads.
    o.seconds = 60;
    const std::string longer = makeClip(dir, "longer.h264", o);
    // In the containers the files came in, remuxed by the ffmpeg command.
    // The bare stream takes its times in MP4, then goes on from there into MPEG-TS.
    auto remux = [&](const std::string& bare, const std::string& format) {
        testing_support::writeFile(dir.file("in.h264"), bare);
        auto run = [](std::vector<std::string> args) {
            args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "quiet", "-y"});
            EXPECT_EQ(testing_support::runProgram(args, "", nullptr), 0);
        };
        run({"-f", "h264", "-r", "10", "-i", dir.file("in.h264"), "-c", "copy", dir.file("out.mp4")});
        if (format == "mp4") return testing_support::readFile(dir.file("out.mp4"));
        run({"-i", dir.file("out.mp4"), "-c", "copy", "-f", "mpegts", dir.file("out.ts")});
        return testing_support::readFile(dir.file("out.ts"));
    };
    struct Case {
        const char* name;
        std::string bytes;
        size_t smallPictures;
    } cases[] = {{"mp4", remux(huge, "mp4"), 0},
                 {"bare stream", huge, 0},
                 {"mpegts", remux(huge, "mpegts"), 0},
                 {"mpegts, midway", remux(longer + huge, "mpegts"), 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::ChildUsage usage = testing_support::runInChild([&](std::string& message) {
            size_t pictures = 0;
            try {
                VideoDecoder decoder(VideoSource::openMemory(c.bytes), 0, 2);
                VideoDecoder::Picture picture;
                VideoDecoder::Sound sound;
                while (decoder.next(picture, sound) != VideoDecoder::END) ++pictures;
                message = "played to the end";
                return 1;
            } catch (const VideoError& e) {
                message = std::string(e.what()) + " after " + std::to_string(pictures) + " pictures";
                // The decoder holds back a few pictures when the change arrives.
                return e.kind() == VideoError::FORMAT && std::string(e.what()) == "The video's pictures are too large" &&
                               pictures <= c.smallPictures && pictures + 4 >= c.smallPictures
                           ? 0
                           : 1;
            }
        });
        ASSERT_TRUE(usage.exited) << usage.message;
        EXPECT_EQ(usage.result, 0) << usage.message;
#if !defined(__SANITIZE_ADDRESS__)
        // One such picture alone is 350 MB.
        EXPECT_LT(usage.peakRiseKiB, 48 * 1024) << usage.message;
#endif
        std::printf("%s: %s, peak rise %ld KiB\n", c.name, usage.message.c_str(), usage.peakRiseKiB);
    }
}

// The streams share one origin: sound that starts 0.3 s after the first
// picture comes at 0.3 s, not at 0.
TEST(VideoStreamChange, SoundThatStartsLateKeepsItsTime) {
    TempDir dir;
    struct Case {
        const char* container;
    } cases[] = {{""}, {"mpegts"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        VideoClipOptions o;
        o.width = 64;
        o.height = 36;
        o.seconds = 1.5;
        o.container = c.container;
        o.toneStartSeconds = 0.3;
        const std::string bytes = makeClip(dir, std::string("late") + c.container, o);
        VideoDecoder decoder(VideoSource::openMemory(bytes), 44100, 2);
        const Decoded d = decodeAll(decoder);
        ASSERT_FALSE(d.pictureTimes.empty());
        EXPECT_NEAR(d.pictureTimes.front(), 0.0, 0.03);
        EXPECT_NEAR(d.firstSound, 0.3, 0.03);
    }
}

// A file cut short ends with an error, not as a clip played to its end; so
// does a picture passed off as a video.
TEST(VideoStreamChange, AFileCutShortOrAPictureIsNoCompleteVideo) {
    TempDir dir;
    VideoClipOptions o;
    o.width = 64;
    o.height = 36;
    o.seconds = 4;
    const std::string whole = makeClip(dir, "whole.mp4", o);
    ASSERT_FALSE(whole.empty());
    std::string png;
    ASSERT_EQ(testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "testsrc2=size=64x36", "-frames:v", "1", "-f", "image2pipe", "-c:v", "png",
                                           "pipe:1"},
                                          "", &png),
              0);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"half", whole.substr(0, whole.size() / 2)}, {"a picture", png}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::writeFile(dir.file("cut.mp4"), c.bytes);
        try {
            VideoDecoder decoder(VideoSource::openFile(dir.file("cut.mp4")), 44100, 2);
            VideoDecoder::Picture picture;
            VideoDecoder::Sound sound;
            while (decoder.next(picture, sound) != VideoDecoder::END) {
            }
            ADD_FAILURE() << "played as a whole video";
        } catch (const VideoError& e) {
            EXPECT_EQ(e.kind(), VideoError::FORMAT) << e.what();
        }
    }
    // The whole one plays to its end.
    VideoDecoder decoder(VideoSource::openMemory(whole), 44100, 2);
    EXPECT_NEAR(decodeAll(decoder).pictureTimes.back(), 4.0 - 1.0 / 30, 1e-3);
}

// A file source reads no further than its bound.
TEST(VideoStreamChange, AFileSourceStopsAtItsBound) {
    TempDir dir;
    VideoClipOptions o;
    o.width = 160;
    o.height = 90;
    o.seconds = 3;
    const std::string path = dir.file("clip.mp4");
    std::string error;
    ASSERT_TRUE(testing_support::makeVideoClip(path, o, error)) << error;
    const std::string bytes = testing_support::readFile(path);
    ASSERT_GT(bytes.size(), 40000u);
    try {
        VideoDecoder decoder(VideoSource::openFile(path, 32 * 1024), 44100, 2);
        decodeAll(decoder);
        ADD_FAILURE() << "read past its bound";
    } catch (const VideoError& e) {
        EXPECT_EQ(e.kind(), VideoError::FORMAT);
        EXPECT_STREQ(e.what(), "The video is longer than the player takes");
    }
}

// The first picture after a seek is the one on screen at the time asked for, in a
// stream without an index (MPEG-TS) and in one whose only key frame is at
// its start (every picture on the way is decoded and dropped).
TEST(VideoStreamChange, ASeekLandsOnThePictureAtItsTime) {
    TempDir dir;
    struct Case {
        const char* name;
        VideoClipOptions clip;
        double at;
    };
    VideoClipOptions ts;
    ts.width = 64;
    ts.height = 36;
    ts.seconds = 5;
    ts.container = "mpegts";
    VideoClipOptions oneKey;
    oneKey.width = 32;
    oneKey.height = 18;
    oneKey.seconds = 40;
    oneKey.keyInterval = 1200;
    const Case cases[] = {{"ts", ts, 2.0}, {"ts", ts, 3.5}, {"one key frame", oneKey, 30.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.at));
        const std::string bytes = makeClip(dir, std::string(c.name) + (c.clip.container.empty() ? ".mp4" : ".ts"), c.clip);
        VideoDecoder decoder(VideoSource::openMemory(bytes), 44100, 2);
        decoder.seek(c.at);
        VideoDecoder::Picture picture;
        VideoDecoder::Sound sound;
        VideoDecoder::Piece p;
        while ((p = decoder.next(picture, sound)) == VideoDecoder::SOUND) {
        }
        ASSERT_EQ(p, VideoDecoder::PICTURE);
        // The picture on screen at the time: the last not after it (the
        // sound's encoder delay puts a TS's pictures 23 ms after the container's start).
        EXPECT_LE(picture.time, c.at + 1e-3);
        EXPECT_GT(picture.time, c.at - 1.0 / 30);
    }
}

}  // namespace

namespace {

// Matroska without an index (written to a pipe, it has no cues): a seek
// reads on through the clusters to its time, more than one packet's budget
// (uncompressed 8-channel sound makes 23 MB before 15 s).
TEST(VideoStreamChange, ASeekInMatroskaWithoutAnIndexReadsOnToItsTime) {
    TempDir dir;
    std::string mkv;
    ASSERT_EQ(testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "testsrc2=size=32x18:rate=10", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=48000", "-t", "16", "-c:v", "libx264",
                                           "-preset", "veryfast", "-g", "10", "-c:a", "pcm_s32le", "-ac", "8", "-f",
                                           "matroska", "pipe:1"},
                                          "", &mkv),
              0);
    ASSERT_GT(mkv.size(), size_t(20) << 20);
    testing_support::writeFile(dir.file("no-cues.mkv"), mkv);
    VideoDecoder decoder(VideoSource::openFile(dir.file("no-cues.mkv")), 0, 2);
    decoder.seek(15);
    VideoDecoder::Picture picture;
    VideoDecoder::Sound sound;
    ASSERT_EQ(decoder.next(picture, sound), VideoDecoder::PICTURE);
    EXPECT_NEAR(picture.time, 15.0, 1e-3);
}

}  // namespace

namespace {

// Pictures of more than 8 bits come out as the ffmpeg command converts them
// (its scaler's default filter), not merely close to it.
TEST(VideoStreamChange, TenBitPicturesEqualFfmpegsOwn) {
    TempDir dir;
    VideoClipOptions o;
    o.width = 160;
    o.height = 90;
    o.seconds = 1;
    o.toneHz = 0;
    o.pixelFormat = "yuv420p10le";
    const std::string path = dir.file("ten.mp4");
    std::string error;
    ASSERT_TRUE(testing_support::makeVideoClip(path, o, error)) << error;
    VideoDecoder decoder(VideoSource::openFile(path), 0, 2);
    VideoDecoder::Picture picture;
    VideoDecoder::Sound sound;
    ASSERT_EQ(decoder.next(picture, sound), VideoDecoder::PICTURE);
    std::string theirs;
    ASSERT_EQ(testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-frames:v", "1",
                                           "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"},
                                          "", &theirs),
              0);
    ASSERT_EQ(theirs.size(), picture.rgba.size());
    size_t differ = 0;
    int largest = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        const int d = std::abs(int(uint8_t(theirs[i])) - int(picture.rgba[i]));
        if (d) ++differ;
        largest = std::max(largest, d);
    }
    EXPECT_EQ(differ, 0u) << "largest difference " << largest;
}

}  // namespace

namespace {

// Segments joined whose times restart at 0 or leap an hour ahead: the
// pictures go on one after another at their pace (none is shown at once
// for a time long past, none waits for an hour) and the sound with them.
TEST(VideoStreamChange, TimesThatRestartOrLeapGoOnFromWhereThePicturesStood) {
    TempDir dir;
    struct Case {
        const char* name;
        double leap;
    } cases[] = {{"restart", -1}, {"an hour ahead", 3600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = joinedSegments(dir, {VideoClipOptions(), VideoClipOptions()}, c.leap);
        VideoDecoder decoder(VideoSource::openMemory(bytes), 44100, 2);
        const Decoded d = decodeAll(decoder);
        ASSERT_NEAR(double(d.pictureTimes.size()), 50, 2);
        for (size_t i = 1; i < d.pictureTimes.size(); ++i) {
            const double step = d.pictureTimes[i] - d.pictureTimes[i - 1];
            EXPECT_GT(step, 0.02) << "picture " << i << " at " << d.pictureTimes[i];
            EXPECT_LT(step, 0.06) << "picture " << i << " at " << d.pictureTimes[i];
        }
        EXPECT_NEAR(d.pictureTimes.back(), 2.0, 0.1);
        EXPECT_NEAR(pitch(d, 1.2, 1.8), 440.0, 8.0);
    }
}

}  // namespace

namespace {

// A track whose matrix turns its pictures shows them turned, as the ffmpeg
// command does: its size and every pixel are ffmpeg's own.
TEST(VideoStreamChange, PicturesTurnAsTheTracksMatrixTells) {
    TempDir dir;
    for (int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        VideoClipOptions o;
        o.width = 64;
        o.height = 36;
        o.seconds = 0.5;
        o.toneHz = 0;
        o.rotation = rotation;
        const std::string path = dir.file("turned" + std::to_string(rotation) + ".mp4");
        std::string error;
        ASSERT_TRUE(testing_support::makeVideoClip(path, o, error)) << error;
        VideoDecoder decoder(VideoSource::openFile(path), 0, 2);
        const int w = rotation == 180 ? 64 : 36, h = rotation == 180 ? 36 : 64;
        EXPECT_EQ(decoder.info().width, w);
        EXPECT_EQ(decoder.info().height, h);
        VideoDecoder::Picture picture;
        VideoDecoder::Sound sound;
        ASSERT_EQ(decoder.next(picture, sound), VideoDecoder::PICTURE);
        ASSERT_EQ(picture.width, w);
        ASSERT_EQ(picture.height, h);
        std::string theirs;
        ASSERT_EQ(testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-frames:v",
                                               "1", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"},
                                              "", &theirs),
                  0);
        ASSERT_EQ(theirs.size(), picture.rgba.size());
        size_t differ = 0;
        for (size_t i = 0; i < theirs.size(); ++i) differ += uint8_t(theirs[i]) != picture.rgba[i];
        EXPECT_EQ(differ, 0u);
    }
}

}  // namespace

namespace {

// Samples that are not square show at the picture's own shape: twice as
// wide as stored for 2:1, twice as high for 1:2, as ffmpeg scales them.
TEST(VideoStreamChange, PicturesShowAtTheirSamplesAspect) {
    TempDir dir;
    struct Case {
        const char* aspect;
        int width, height;
        const char* scale;
    } cases[] = {{"2/1", 128, 36, "scale=iw*2:ih"}, {"1/2", 64, 72, "scale=iw:ih*2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        VideoClipOptions o;
        o.width = 64;
        o.height = 36;
        o.seconds = 0.5;
        o.toneHz = 0;
        o.sampleAspect = c.aspect;
        const std::string path = dir.file(std::string("sar") + (c.width > 64 ? "wide" : "high") + ".mp4");
        std::string error;
        ASSERT_TRUE(testing_support::makeVideoClip(path, o, error)) << error;
        VideoDecoder decoder(VideoSource::openFile(path), 0, 2);
        EXPECT_EQ(decoder.info().width, c.width);
        EXPECT_EQ(decoder.info().height, c.height);
        VideoDecoder::Picture picture;
        VideoDecoder::Sound sound;
        ASSERT_EQ(decoder.next(picture, sound), VideoDecoder::PICTURE);
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        std::string theirs;
        ASSERT_EQ(testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path, "-frames:v",
                                               "1", "-vf", c.scale, "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"},
                                              "", &theirs),
                  0);
        ASSERT_EQ(theirs.size(), picture.rgba.size());
        // ffmpeg scales before it converts, we in one step: they round apart a little.
        double sum = 0;
        for (size_t i = 0; i < theirs.size(); ++i) sum += std::abs(int(uint8_t(theirs[i])) - int(picture.rgba[i]));
        EXPECT_LT(sum / double(theirs.size()), 3.0);
    }
}

}  // namespace
