#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Short test clips of our own: a moving pattern (stripes that scroll, a
// square that crosses the picture, a bar whose length counts the frames)
// with a sine tone, encoded by FFmpeg's encoders through the `ffmpeg`
// command. The same options always give the same pictures and sound.
struct VideoClipOptions {
    int width = 320, height = 180;
    int fps = 30;
    double seconds = 3;
    double toneHz = 440;  // 0: no sound track
    double toneSeconds = 0;  // the tone's length when shorter than the pictures; 0: as long
    int sampleRate = 44100;
    int channels = 2;  // of the sound track
    // "h264" (MP4), "vp9" (WebM), "mpeg4" (MP4).
    std::string codec = "h264";
    // h264 only: "mpegts", or "h264" (the bare stream, no sound); "" the codec's own.
    std::string container;
    // MP4 only: the index before the media (faststart) or after it.
    bool indexFirst = true;
    // The clip's timestamps begin here (segments to be joined one after another).
    double startSeconds = 0;
    // The tone begins this long after the first picture.
    double toneStartSeconds = 0;
    // Pictures from one key frame to the next; 0: one a second.
    int keyInterval = 0;
    // MP4 only: the turn (0, 90, 180, 270 degrees clockwise) its track's
    // matrix tells a player to show the pictures with.
    int rotation = 0;
    // The shape of a picture's samples, width to height ("2/1": each twice as wide as high).
    std::string sampleAspect = "1/1";
    // As the encoder stores the pictures (h264: "yuv420p10le" for 10 bits).
    std::string pixelFormat = "yuv420p";
};

// The picture of frame n, RGBA, as the clip's encoder receives it.
std::vector<uint8_t> videoClipFrame(const VideoClipOptions& options, int n);

// Writes the clip to out (the container follows the codec); false with the
// reason in error when ffmpeg is missing or fails.
bool makeVideoClip(const std::string& out, const VideoClipOptions& options, std::string& error);

// Gives every sequence header of a bare H.264 stream (Annex B) the picture
// size width x height (multiples of 16): the pictures that follow claim that
// size while their slices still cover the small one. False when no header
// could be rewritten.
bool setH264PictureSize(std::string& stream, int width, int height);

// Runs a program (no shell) with stdin from the bytes given, stdout into
// output (bounded by maxOutput) and stderr dropped; its exit status, -1 when
// it could not run.
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               size_t maxOutput = size_t(256) << 20);

}  // namespace testing_support
