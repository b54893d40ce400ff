/*
 * Runs the demo program as a child process and judges it from outside, by its exit code and the
 * PNG it saves. The expected colours come from colorOfFrame, the demo's own function, so test and
 * demo cannot drift apart. Data and cache folders are placed in a temporary folder for the runs
 * that draw.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/img/ImageReader.h"
#include "engine/io/FileFormat.h"
#include "engine/io/FileInputStream.h"
#include "testing/TempDir.h"
#include "tools/host-demo/DemoApp.h"

extern char** environ;

namespace {

// Looks beside the running test program, whatever the current folder is. If the link cannot be
// read the result is empty, and the tests stop at their check that the file exists.
std::string demoPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "tessel_host_demo").string();
}

int runDemo(std::vector<std::string> args) {
    args.insert(args.begin(), demoPath());
    // These pointers lead into the strings of args, so the program name has to be inserted before
    // they are taken. The closing null ends the list for posix_spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child killed by a signal has no exit code; -1 cannot be confused with a real one, which
    // lies between 0 and 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The demo headless for 120 frames on the real clock: the screenshot has the
// colour of frame 120 everywhere.
TEST(HostDemoTest, RunsOneHundredTwentyFramesOffscreenAndTheScreenshotHasTheLastColour) {
    ASSERT_TRUE(std::filesystem::exists(demoPath())) << demoPath();
    testing_support::TempDir dir;
    const std::string shot = dir.file("last.png");
    ASSERT_EQ(runDemo({"--frames", "120", "--screenshot", shot, "--size", "320x180", "--appdata", dir.file("d"),
                       "--cache", dir.file("c")}),
              0);
    lang::Ptr<io::InputStream> in(new io::FileInputStream(shot));
    img::ImageReader reader(in, io::FileFormat::PNG);
    ASSERT_EQ(reader.getWidth(), 320);
    ASSERT_EQ(reader.getHeight(), 180);
    std::vector<uint8_t> px(320 * 180 * 4);
    reader.readSurface(px.data(), 320 * 4, 320, 180, img::SurfaceFormat::A8B8G8R8);
    const hostdemo::Rgb want = hostdemo::colorOfFrame(120);
    size_t wrong = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        // Every pixel is compared, opaque alpha included, so a partly drawn frame fails too.
        if (px[i] != want.r || px[i + 1] != want.g || px[i + 2] != want.b || px[i + 3] != 255) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "first pixel " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
}

TEST(HostDemoTest, BadOptionsAndManualClockRuns) {
    ASSERT_TRUE(std::filesystem::exists(demoPath()));
    testing_support::TempDir dir;
    // Code 2 stands for refused options, as distinct from a run that failed.
    EXPECT_EQ(runDemo({"--frames", "ten"}), 2);
    EXPECT_EQ(runDemo({"--help"}), 0);
    const std::string shot = dir.file("f7.png");
    EXPECT_EQ(runDemo({"--frames", "7", "--manual-clock", "1000", "--screenshot", shot, "--size", "16x16",
                       "--appdata", dir.file("d"), "--cache", dir.file("c")}),
              0);
    lang::Ptr<io::InputStream> in(new io::FileInputStream(shot));
    img::ImageReader reader(in, io::FileFormat::PNG);
    std::vector<uint8_t> px(16 * 16 * 4);
    reader.readSurface(px.data(), 16 * 4, 16, 16, img::SurfaceFormat::A8B8G8R8);
    EXPECT_EQ(px[0], hostdemo::colorOfFrame(7).r);
    EXPECT_EQ(px[1], hostdemo::colorOfFrame(7).g);
    EXPECT_EQ(px[2], hostdemo::colorOfFrame(7).b);
}

}  // namespace
