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
    // "h264" (MP4), "vp9" (WebM), "mpeg4" (MP4).
    std::string codec = "h264";
    // MP4 only: the index before the media (faststart) or after it.
    bool indexFirst = true;
};

// The picture of frame n, RGBA, as the clip's encoder receives it.
std::vector<uint8_t> videoClipFrame(const VideoClipOptions& options, int n);

// Writes the clip to out (the container follows the codec); false with the
// reason in error when ffmpeg is missing or fails.
bool makeVideoClip(const std::string& out, const VideoClipOptions& options, std::string& error);

// Runs a program (no shell) with stdin from the bytes given, stdout into
// output (bounded by maxOutput) and stderr dropped; its exit status, -1 when
// it could not run.
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               size_t maxOutput = size_t(256) << 20);

}  // namespace testing_support
