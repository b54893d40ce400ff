/*
 * Runs the audio commands of the command-line program as child processes and checks their exit
 * status, their messages and the files they leave behind. The fixture's run helper goes through
 * runProgram, which keeps standard output in a file and discards standard error; the test that
 * needs error text calls runTessel instead. Inputs are built in each test's own directory, and the
 * tests are skipped when the program cannot be executed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "AudioFixtures.h"
#include "testing/Cli.h"
#include "testing/TempDir.h"
#include "testing/WavWriter.h"

using namespace audio_fixtures;

class AudioCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(cli.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << cli;
    }
    int run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {cli, "audio"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, dir.file("stdout"));
    }
    std::string cli = testing_support::tesselCliPath();
    testing_support::TempDir dir;
};

TEST_F(AudioCommand, DecodesToRawPcm) {
    const std::string pcm = testing_support::sinePcm16(2, 22050, 440, 0.3, 0.4);
    // A LIST chunk stands ahead of the format chunk, so the reader has to step over a chunk that
    // holds no sound.
    testing_support::writeFile(dir.file("a.wav"),
                               testing_support::WavWriter().chunk("LIST", "x").fmt(1, 2, 22050, 16).data(pcm).bytes());
    // An assertion, as comparing the output makes no sense after a failed decode.
    ASSERT_EQ(run({"decode", dir.file("a.wav"), dir.file("a.raw")}), 0);
    EXPECT_TRUE(testing_support::readFile(dir.file("a.raw")) == pcm);
    EXPECT_NE(testing_support::readFile(dir.file("stdout")).find("2 channels, 16 bits, 22050 Hz"), std::string::npos);
    const std::string ogg = makeOgg(1, 16000, 0.4, 440, 0.4);
    testing_support::writeFile(dir.file("b.ogg"), ogg);
    ASSERT_EQ(run({"decode", dir.file("b.ogg"), dir.file("b.raw")}), 0);
    EXPECT_LE(maxDifference(testing_support::readFile(dir.file("b.raw")), vorbisfileDecode(dir.file("b.ogg"))), 1);
}

TEST_F(AudioCommand, RefusesWhatItCannotRead) {
    testing_support::writeFile(dir.file("noise.bin"), std::string(4000, 'z'));
    // Status 1 stands for input that cannot be read, 2 for wrong usage and 0 for help.
    EXPECT_EQ(run({"decode", dir.file("noise.bin"), dir.file("out.raw")}), 1);
    struct stat st;
    EXPECT_NE(stat(dir.file("out.raw").c_str(), &st), 0);
    // A failed decode must leave neither the output nor its temporary file.
    EXPECT_NE(stat(dir.file("out.raw.tmp").c_str(), &st), 0);
    EXPECT_EQ(run({"decode", dir.file("missing.wav"), dir.file("out.raw")}), 1);
    EXPECT_EQ(run({"decode"}), 2);
    // This test writes no a.wav, so status 2 rather than 1 shows that the volume is refused before
    // the file matters.
    EXPECT_EQ(run({"play", "--volume", "x", "a.wav"}), 2);
    EXPECT_EQ(run({"--help"}), 0);
}

// Links planted where decode writes, at the output and at the old temporary name, are replaced,
// never followed: what they point at keeps its bytes.
TEST_F(AudioCommand, DecodeNeverWritesThroughAPlantedLink) {
    const std::string pcm = testing_support::sinePcm16(1, 8000, 440, 0.2, 0.4);
    testing_support::writeFile(dir.file("a.wav"), testing_support::makeWav(1, 8000, 16, pcm));
    for (const std::string& planted : {std::string("out.raw.tmp"), std::string("out.raw")}) {
        SCOPED_TRACE(planted);
        // Both rounds start alike: the target gets its bytes back and the two paths are cleared,
        // so that just one link is planted at a time.
        testing_support::writeFile(dir.file("victim"), "keep me");
        ::unlink(dir.file("out.raw").c_str());
        ::unlink(dir.file("out.raw.tmp").c_str());
        ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file(planted).c_str()), 0);
        EXPECT_EQ(run({"decode", dir.file("a.wav"), dir.file("out.raw")}), 0);
        EXPECT_EQ(testing_support::readFile(dir.file("victim")), "keep me");
        struct stat st;
        // lstat looks at the path itself. stat would follow a link left in place and report the
        // regular file behind it.
        ASSERT_EQ(::lstat(dir.file("out.raw").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_TRUE(testing_support::readFile(dir.file("out.raw")) == pcm);
    }
}

// Files whose format fields make no playable PCM, and PCM that no output takes, fail the command
// with the reason on standard error.
TEST_F(AudioCommand, BadFormatsFailWithTheirReason) {
    // The same 4000 bytes of sound go into all three files, so the format fields alone make the
    // difference.
    const std::string pcm(4000, '\x11');
    testing_support::writeFile(dir.file("none.wav"), testing_support::WavWriter().fmt(1, 0, 22050, 16).data(pcm).bytes());
    testing_support::writeFile(dir.file("zero.wav"), testing_support::WavWriter().fmt(1, 2, 0, 16).data(pcm).bytes());
    testing_support::writeFile(dir.file("wide.wav"), testing_support::makeWav(1, 22050, 24, pcm));
    const struct {
        const char* command;
        const char* file;
        const char* message;
    } cases[] = {
        {"decode", "none.wav", "Unsupported WAV format: 0 channels"},
        {"play", "none.wav", "Unsupported WAV format: 0 channels"},
        {"play", "zero.wav", "Unsupported WAV format: 2 channels, 16 bits, 0 Hz"},
        {"play", "wide.wav", "1 channels of 24 bits cannot play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.file);
        std::vector<std::string> args = {"audio", c.command, dir.file(c.file)};
        // Of the two commands used here, decode alone takes an output path.
        if (std::string(c.command) == "decode") args.push_back(dir.file("out.raw"));
        // With OpenAL Soft's null driver, play needs no sound hardware, so a failure comes from
        // the file and not from the machine.
        const testing_support::CliRun r = testing_support::runTessel(args, {{"ALSOFT_DRIVERS", "null"}});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    struct stat st;
    // The decode case must fail before it creates its output.
    EXPECT_NE(stat(dir.file("out.raw").c_str(), &st), 0);
}
