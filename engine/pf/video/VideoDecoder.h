#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/pf/video/VideoSource.h"

namespace pf {

// One video read through FFmpeg from a VideoSource (our own bytes: a custom
// I/O context, never FFmpeg's network code): pictures in RGBA at their
// presentation times and the sound as 16-bit PCM at the rate and channel
// count asked for. Blocking; one thread at a time (the player's worker, a
// command, a fuzz run). Pictures larger than MAX_SIDE a side, streams
// without a picture and damaged input throw VideoError FORMAT.
class VideoDecoder {
public:
    static constexpr int MAX_SIDE = 4096;

    struct Info {
        std::string container;
        double duration = 0;  // seconds; 0 when the stream does not say
        int width = 0, height = 0;
        double frameRate = 0;
        std::string videoCodec;
        std::string audioCodec;  // "" without sound
        int audioRate = 0, audioChannels = 0;  // the stream's own
        int64_t bitRate = 0;
    };
    // Times are seconds from the container's start, shared by both streams.
    struct Picture {
        double time = 0;
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;  // width * height * 4
    };
    struct Sound {
        double time = 0;  // of the first sample; NAN when the stream gives none
        std::vector<int16_t> samples;  // interleaved, outChannels
    };
    enum Piece { END, PICTURE, SOUND };

    // Opens and reads the header; outRate 0 drops the sound.
    VideoDecoder(std::unique_ptr<VideoSource> source, int outRate = 44100, int outChannels = 2);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const Info& info() const { return m_info; }
    bool hasSound() const;
    // The next picture or block of sound; END at the end of the stream.
    Piece next(Picture& picture, Sound& sound);
    // To the last key frame at or before seconds; the pieces before it are
    // dropped by the next calls.
    void seek(double seconds);
    // Any thread: the current and every later call throws CANCELLED (as
    // does a cancel through a flag the source shares).
    void cancel();

    struct State;

private:
    std::unique_ptr<VideoSource> m_source;
    std::unique_ptr<State> m_state;
    Info m_info;
};

}  // namespace pf
