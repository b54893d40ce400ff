// Runs `tessel draw-demo` as a real process and compares its picture with
// the golden one.
#include <gtest/gtest.h>

#include "testing/Cli.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

namespace {

// The picture has 160 x 120 pixels because no --size is passed. The status is asserted first,
// since a failed run may leave no file to read, and the message then shows the error output of the
// process.
TEST(DrawDemoCommand, DrawsTheDemoPictureOfTheGolden) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::TempDir dir;
    const std::string out = dir.file("frame.png");
    const testing_support::CliRun run = testing_support::runTessel({"draw-demo", "--out", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const testing_support::Picture frame = testing_support::readPng(out);
    EXPECT_EQ(frame.width, 160);
    EXPECT_EQ(frame.height, 120);
    EXPECT_TRUE(testing_support::matchesGolden(frame, testing_support::sourcePath("engine/gr/tests/golden/draw-demo.png"),
                                               1, testing_support::keptFolderFor(dir.path())));
}

// The exit status tells the kinds of outcome apart: 0 for success and for --help, 2 for arguments
// that are wrong, 1 when the arguments are fine but the work fails. Help goes to standard output,
// failures to standard error.
TEST(DrawDemoCommand, UsageAndBadArguments) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::CliRun run = testing_support::runTessel({"draw-demo", "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("usage: tessel draw-demo --out FILE.png"), std::string::npos);
    EXPECT_EQ(testing_support::runTessel({"draw-demo"}).status, 2);
    // Sizes are written as width x height, so "0x5" is a width of zero, not a hexadecimal number.
    EXPECT_EQ(testing_support::runTessel({"draw-demo", "--out", "x.png", "--size", "0x5"}).status, 2);
    testing_support::TempDir dir;
    // The parent folders do not exist, so the arguments parse but the picture cannot be written.
    run = testing_support::runTessel({"draw-demo", "--out", dir.file("no/such/folder/x.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tessel draw-demo: "), std::string::npos);
    // A small size still draws (the scene is cut).
    EXPECT_EQ(testing_support::runTessel({"draw-demo", "--out", dir.file("s.png"), "--size", "32x24"}).status, 0);
    EXPECT_EQ(testing_support::readPng(dir.file("s.png")).width, 32);
}

}  // namespace
