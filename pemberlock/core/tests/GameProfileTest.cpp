// The game's --profile FILE: a short headless run of level 1 writes the frame
// count, the frame rate and the four shares of the frames' time, which add up
// to the whole; a file that cannot be written fails the run before it
// starts. No speed is asserted: the numbers are only checked to be sane.
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pemberlock/core/tests/ProgramRun.h"
#include "testing/TempDir.h"

namespace {

const std::vector<std::pair<std::string, std::string>> kHeadless = {
    {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"ALSOFT_DRIVERS", "null"}};

std::map<std::string, std::string> readKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// The whole value as a finite number, else NaN.
double number(const std::map<std::string, std::string>& keys, const std::string& key) {
    const auto found = keys.find(key);
    if (found == keys.end()) return NAN;
    size_t used = 0;
    try {
        const double v = std::stod(found->second, &used);
        return used == found->second.size() && std::isfinite(v) ? v : NAN;
    } catch (const std::exception&) {
        return NAN;
    }
}

gametest::ProgramRun play(const testing_support::TempDir& dir, const std::vector<std::string>& extra) {
    // "Level 1" is tapped in the second frame; the level plays from then on.
    testing_support::writeFile(dir.file("tap.input"), "2 down 223 300\n4 up 223 300\n");
    std::vector<std::string> args = {"--headless", "--manual-clock", "16667",
                                     "--appdata",  dir.path(),       "--cache",
                                     dir.path(),   "--input",        dir.file("tap.input")};
    args.insert(args.end(), extra.begin(), extra.end());
    return gametest::runProgram("pemberlock", args, kHeadless);
}

TEST(GameProfile, AShortRunOfLevel1WritesTheFrameRateAndFourSharesThatAddUpToTheFrame) {
    testing_support::TempDir dir;
    const gametest::ProgramRun run = play(dir, {"--frames", "30", "--profile", dir.file("profile.txt")});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto keys = readKeys(testing_support::readFile(dir.file("profile.txt")));
    EXPECT_EQ(number(keys, "frames"), 30);
    EXPECT_GT(number(keys, "fps"), 0);
    EXPECT_GT(number(keys, "ms_per_frame_mean"), 0);
    EXPECT_GT(number(keys, "ms_per_frame_p99"), 0);
    EXPECT_GE(number(keys, "ms_per_frame_max"), number(keys, "ms_per_frame_p99"));
    double sum = 0;
    for (const char* part : {"game", "physics", "scripts", "renderer"}) {
        const double share = number(keys, std::string("share_") + part);
        EXPECT_GE(share, 0) << part;
        EXPECT_LE(share, 1) << part;
        // Each hook was reached: the level's physics, its scripts and their drawing ran.
        EXPECT_GT(share, 0) << part;
        sum += share;
    }
    EXPECT_NEAR(sum, 1, 1e-6);
}

TEST(GameProfile, AProfileThatCannotBeWrittenFailsTheRunAtItsStartNamingTheFile) {
    testing_support::TempDir dir;
    const std::string file = dir.file("no-such-folder/profile.txt");
    // Far more frames than a test could wait for: the run must end before them.
    const gametest::ProgramRun run = play(dir, {"--frames", "100000000", "--profile", file});
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(file), std::string::npos) << run.out;
}

TEST(GameProfile, TheOptionWantsAFileAndIsInTheHelp) {
    testing_support::TempDir dir;
    const gametest::ProgramRun missing = play(dir, {"--frames", "1", "--profile"});
    EXPECT_EQ(missing.status, 2) << missing.out;
    const gametest::ProgramRun help = gametest::runProgram("pemberlock", {"--help"}, kHeadless);
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_NE(help.out.find("--profile FILE"), std::string::npos) << help.out;
}

}  // namespace
