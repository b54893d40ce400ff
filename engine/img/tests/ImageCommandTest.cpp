// Runs `tessel image` as a real process on files in a temporary folder.
#include <filesystem>
#include <gtest/gtest.h>

#include "engine/img/tests/ImageTestSupport.h"
#include "testing/Cli.h"

using namespace imgtest;

namespace {

int exitCode(const std::string& command) {
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ImageCommand, ConvertsAndDescribesImages) {
    const std::string tessel = testing_support::tesselCliPath();
    if (tessel.empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::TempDir dir;
    // An input made by our own writer: a 2x2 PNG with alpha.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0};
    writeBytes(
        dir.file("in.png"),
        makePng(2, 2, 8, 6, {Bytes(rgba.begin(), rgba.begin() + 8), Bytes(rgba.begin() + 8, rgba.end())}));
    const std::string info = run(tessel + " image info " + dir.file("in.png"));
    EXPECT_NE(info.find("size: 2x2"), std::string::npos) << info;
    EXPECT_NE(info.find("format: A8B8G8R8"), std::string::npos) << info;

    run(tessel + " image convert " + dir.file("in.png") + " " + dir.file("out.raw"));
    EXPECT_EQ(readBytes(dir.file("out.raw")), rgba);
    run(tessel + " image convert " + dir.file("in.png") + " " + dir.file("out.png"));
    EXPECT_EQ(readRGBA(readBytes(dir.file("out.png")), io::FileFormat::PNG).rgba, rgba);
    run(tessel + " image convert " + dir.file("out.png") + " " + dir.file("out.jpg"));
    EXPECT_EQ(readRGBA(readBytes(dir.file("out.jpg")), io::FileFormat::JPG).width, 2);

    // Failures: a missing input, an output kind we cannot write, a corrupt input; nothing is left behind.
    EXPECT_EQ(exitCode(tessel + " image convert " + dir.file("none.png") + " " + dir.file("x.png")), 1);
    EXPECT_EQ(exitCode(tessel + " image convert " + dir.file("in.png") + " " + dir.file("x.bmp")), 2);
    writeBytes(dir.file("bad.png"), Bytes(rgba.begin(), rgba.begin() + 5));
    EXPECT_EQ(exitCode(tessel + " image convert " + dir.file("bad.png") + " " + dir.file("x.png")), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png.tmp")));
    EXPECT_EQ(exitCode(tessel + " image"), 2);
}

// Links planted where convert writes, at the output and at the old temporary name, are replaced,
// never followed: what they point at keeps its bytes.
TEST(ImageCommand, ConvertNeverWritesThroughAPlantedLink) {
    const std::string tessel = testing_support::tesselCliPath();
    if (tessel.empty()) GTEST_SKIP() << "bin/tessel is not built";
    testing_support::TempDir dir;
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0};
    writeBytes(dir.file("in.png"),
               makePng(2, 2, 8, 6, {Bytes(rgba.begin(), rgba.begin() + 8), Bytes(rgba.begin() + 8, rgba.end())}));
    for (const std::string planted : {"out.raw.tmp", "out.raw"}) {
        SCOPED_TRACE(planted);
        writeBytes(dir.file("victim"), Bytes{'k', 'e', 'e', 'p'});
        std::filesystem::remove(dir.file("out.raw"));
        std::filesystem::remove(dir.file("out.raw.tmp"));
        std::filesystem::create_symlink(dir.file("victim"), dir.file(planted));
        EXPECT_EQ(exitCode(tessel + " image convert " + dir.file("in.png") + " " + dir.file("out.raw")), 0);
        EXPECT_EQ(readBytes(dir.file("victim")), (Bytes{'k', 'e', 'e', 'p'}));
        EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out.raw")));
        EXPECT_EQ(readBytes(dir.file("out.raw")), rgba);
    }
}
