/*
 * Runs the command-line program as a child process on clips made for the test and judges it by its
 * exit status, its messages and the PNG it writes. Pictures are compared with ffmpeg's output or
 * with the frames the clip was made from, within a tolerance because the video is compressed.
 * Status 2 goes with a wrong command line or a time outside the clip, status 1 with input that
 * cannot be read as a video.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/Cli.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"
#include "testing/VideoClip.h"

namespace videocommand {

using testing_support::CliRun;
using testing_support::runTessel;
using testing_support::TempDir;

// An empty path means there is no program to run, so the tests skip themselves instead of failing.
bool built() { return !testing_support::tesselCliPath().empty(); }

// The developer command reads through the game's own decoder: its info is the
// clip as it was made, and its picture is ffmpeg's own at the same time.
TEST(VideoCommand, InfoTellsTheStreamsAndFrameWritesFfmpegsPicture) {
    if (!built()) GTEST_SKIP() << "bin/tessel is not built";
    TempDir dir;
    testing_support::VideoClipOptions o;
    o.width = 320;
    o.height = 180;
    o.seconds = 2;
    std::string error;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(testing_support::makeVideoClip(clip, o, error)) << error;

    const CliRun info = runTessel({"video", "info", clip});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("video: h264 320x180 30.000 fps"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("audio: aac 44100 Hz"), std::string::npos) << info.out;
    double duration = 0;
    const size_t at = info.out.find("duration: ");
    // This has to stop the test, because the scan below starts at this offset and npos would point
    // outside the text.
    ASSERT_NE(at, std::string::npos) << info.out;
    std::sscanf(info.out.c_str() + at, "duration: %lf", &duration);
    EXPECT_NEAR(duration, 2.0, 0.1);

    const std::string png = dir.file("frame.png");
    const CliRun frame = runTessel({"video", "frame", clip, png, "--at", "1.000"});
    ASSERT_EQ(frame.status, 0) << frame.err;
    const testing_support::Picture ours = testing_support::readPng(png);
    ASSERT_EQ(ours.width, 320);
    ASSERT_EQ(ours.height, 180);
    std::string theirs;
    // With -ss after -i, ffmpeg decodes from the start and discards pictures up to the time, so it
    // lands on the exact frame. The raw RGBA output has no header: 320 x 180 x 4 = 230400 bytes,
    // laid out like the pixels read from the PNG.
    ASSERT_EQ(testing_support::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", clip, "-ss", "1.000",
                                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1"},
                                          "", &theirs),
              0);
    ASSERT_EQ(theirs.size(), ours.rgba.size());
    // Both convert from the same decoded frame; scalers may round apart.
    double sum = 0;
    int largest = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        // Every fourth byte is alpha and is left out, which is why the mean below divides by three
        // quarters of the size.
        if (i % 4 == 3) continue;
        // The bytes come in a string, whose char may be signed. Without the cast to uint8_t a
        // value of 200 could be read as -56.
        const int d = std::abs(int(uint8_t(theirs[i])) - int(ours.rgba[i]));
        largest = std::max(largest, d);
        sum += d;
    }
    EXPECT_LT(sum / (double(theirs.size()) * 3 / 4), 3.0);
    // The mean alone would hide a small patch that is far off; the largest single difference
    // catches it.
    EXPECT_LT(largest, 48);
}

// The picture at a time between two pictures is the one on screen then
// (the earlier), and a time past the clip's end is refused.
TEST(VideoCommand, FrameGivesThePictureOnScreenAtItsTimeWithinTheClip) {
    if (!built()) GTEST_SKIP() << "bin/tessel is not built";
    TempDir dir;
    testing_support::VideoClipOptions o;
    o.width = 160;
    o.height = 90;
    o.seconds = 2;
    std::string error;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(testing_support::makeVideoClip(clip, o, error)) << error;
    struct Case {
        const char* at;
        int frame;
    } cases[] = {{"0.98", 29}, {"1.5", 45}, {"1.99", 59}, {"0.01", 0}};
    // The clip has 30 pictures a second, and the time is rounded down to a picture: 0.98 x 30 =
    // 29.4 gives 29, and 1.99 x 30 = 59.7 gives 59. Rounding to the nearest would ask for picture
    // 60, which a clip of 60 pictures counted from 0 does not have.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const std::string png = dir.file(std::string("at-") + c.at + ".png");
        const CliRun run = runTessel({"video", "frame", clip, png, "--at", c.at});
        ASSERT_EQ(run.status, 0) << run.err;
        char shown[32];
        // The program reports the time of the picture it chose, not the time asked for: for 0.98
        // it says 29 / 30, "at 0.967 s".
        std::snprintf(shown, sizeof shown, "at %.3f s", c.frame / 30.0);
        EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
        const testing_support::Picture ours = testing_support::readPng(png);
        const std::vector<uint8_t> made = testing_support::videoClipFrame(o, c.frame);
        ASSERT_EQ(ours.rgba.size(), made.size());
        double sum = 0;
        for (size_t i = 0; i < made.size(); ++i) sum += std::abs(int(made[i]) - int(ours.rgba[i]));
        EXPECT_LT(sum / double(made.size()), 4.0);
    }
    const std::string past = dir.file("past.png");
    const CliRun run = runTessel({"video", "frame", clip, past, "--at", "5"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("past the clip's end"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(past));
}

TEST(VideoCommand, BadInputAndArgumentsFailWithAReasonAndWriteNothing) {
    if (!built()) GTEST_SKIP() << "bin/tessel is not built";
    TempDir dir;
    const std::string text = dir.file("notes.mp4");
    std::ofstream(text) << "these are not the bytes of a video\n";
    const std::string png = dir.file("out.png");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 is for a command line that is wrong in itself: missing arguments, a negative time,
    // an unknown option. Those cases also name a file that is no video, so they show that the
    // arguments are judged before the content. Status 1 is for a well-formed command whose input
    // fails.
    const Case cases[] = {
        {{"video"}, 2},
        {{"video", "frame", text}, 2},
        {{"video", "frame", text, png, "--at", "-1"}, 2},
        {{"video", "frame", text, png, "--when", "1"}, 2},
        {{"video", "info", dir.file("missing.mp4")}, 1},
        {{"video", "info", text}, 1},
        {{"video", "frame", text, png}, 1},
        {{"video", "info", "ftp://127.0.0.1/clip.mp4"}, 1},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const CliRun run = runTessel(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.status == 2 ? "usage: tessel video" : "tessel video: "), std::string::npos)
            << run.err;
    }
    // Checked once after all the cases, since they share this output path and none of them may
    // create it.
    EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace videocommand
