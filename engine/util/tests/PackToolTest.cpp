// The data packer (`tessel pack`, `tessel unpack`, `tessel list`) against
// Debian's openssl and 7zz, run as real processes in a temporary folder.
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/Settings.h"
#include "engine/util/tests/CryptoTestSupport.h"
#include "testing/Cli.h"
#include "testing/TempDir.h"

using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Each test gets its own temporary folder with a key file in it. The key and IV are also kept as
// hex text, because openssl takes them on its command line.
class PackToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = testing_support::tesselCliPath();
        // A fatal failure in SetUp keeps the test body from running, so a missing tool gives this
        // one message instead of a row of failed commands.
        ASSERT_EQ(::access(tool_.c_str(), X_OK), 0) << tool_ << " is missing: build the tessel_cli target";
        // The key file mixes upper and lower case and ends in a line break, so the tool has to
        // accept both.
        writeFile(dir_.file("key.hex"), "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF\n");
    }
    // Exit status of a shell command run in the folder; its output goes to out.txt / err.txt.
    int run(const std::string& command) {
        // In a chain joined with && the redirections belong to the last command only, so out.txt
        // and err.txt hold just that one's output. Every call overwrites both files, so read them
        // before the next run.
        const std::string full = "cd '" + dir_.path() + "' && " + command + " > out.txt 2> err.txt";
        const int status = std::system(full.c_str());
        // If the shell did not exit normally the result is -1, which no real exit status equals,
        // as those run from 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string file(const std::string& name) { return readFile(dir_.file(name)); }

    testing_support::TempDir dir_;
    std::string tool_;
    const std::string keyHex_ = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    // 32 hex digits make 16 bytes, the size of one AES block.
    const std::string iv_ = std::string(32, '0');
};

}  // namespace

TEST_F(PackToolTest, PackedFileDecodesWithOpensslAnd7zz) {
    std::string content;
    for (int i = 0; i < 2000; ++i)
        content += "blocks[" + std::to_string(i) + "] = " + std::to_string(i * 7) + "\n";
    writeFile(dir_.file("level.lua"), content);
    ASSERT_EQ(run(tool_ + " pack --key-file key.hex level.lua level.dat"), 0) << file("err.txt");
    // CBC output comes in whole 16-byte blocks, so another size would mean something was written
    // outside the encrypted data.
    EXPECT_EQ(file("level.dat").size() % 16, 0u);
    // openssl checks and strips the padding here, so status 0 also shows that the tool pads in the
    // standard way.
    ASSERT_EQ(
        run("openssl enc -d -aes-256-cbc -K " + keyHex_ + " -iv " + iv_ + " -in level.dat -out level.7z"), 0);
    ASSERT_EQ(run("7zz x -so level.7z"), 0) << file("err.txt");
    // With -so, 7zz writes the extracted file to standard output, which run() put in out.txt.
    EXPECT_EQ(file("out.txt"), content);
    // A clean archive: no data after its end, nothing 7-Zip warns about.
    ASSERT_EQ(run("7zz t level.7z"), 0);
    EXPECT_EQ(file("out.txt").find("Warning"), std::string::npos) << file("out.txt");
    EXPECT_NE(file("out.txt").find("Everything is Ok"), std::string::npos) << file("out.txt");
    ASSERT_EQ(run(tool_ + " list --key-file key.hex level.dat"), 0);
    // The archive keeps the input's file name, not that of the .dat file.
    EXPECT_EQ(file("out.txt"), "level.lua\n");
    ASSERT_EQ(run(tool_ + " unpack --key-file key.hex level.dat back.lua"), 0);
    EXPECT_EQ(file("back.lua"), content);
}

TEST_F(PackToolTest, BuildKeyIsTheDefault) {
    writeFile(dir_.file("data.json"), "{\"a\":1}");
    ASSERT_EQ(run(tool_ + " pack data.json data.dat"), 0) << file("err.txt");
    // No key file was named when packing, so decoding with the key from the settings proves which
    // one was used. The unpack below relies on the same default.
    ASSERT_EQ(run(std::string("openssl enc -d -aes-256-cbc -K ") + settings::kDataFileKeyHex + " -iv " + iv_ +
                  " -in data.dat -out data.7z && 7zz x -so data.7z"),
              0);
    EXPECT_EQ(file("out.txt"), "{\"a\":1}");
    ASSERT_EQ(run(tool_ + " unpack data.dat back.json"), 0);
    EXPECT_EQ(file("back.json"), "{\"a\":1}");
}

TEST_F(PackToolTest, UnpacksWhat7zzAndOpensslMade) {
    writeFile(dir_.file("first.lua"), "return 1\n");
    writeFile(dir_.file("second.lua"), "return 2\n");
    // -ms=on makes a solid archive, with both files compressed as one stream, so the tool must
    // find where the first one ends.
    ASSERT_EQ(run("7zz a -t7z -ms=on two.7z first.lua second.lua && openssl enc -aes-256-cbc -K " + keyHex_ +
                  " -iv " + iv_ + " -nosalt -in two.7z -out two.dat"),
              0);
    ASSERT_EQ(run(tool_ + " unpack --key-file key.hex two.dat out.lua"), 0) << file("err.txt");
    // Only the first entry is unpacked when the archive holds several, while list names both in
    // archive order.
    EXPECT_EQ(file("out.lua"), "return 1\n");
    ASSERT_EQ(run(tool_ + " list --key-file key.hex two.dat"), 0);
    EXPECT_EQ(file("out.txt"), "first.lua\nsecond.lua\n");
}

TEST_F(PackToolTest, BadInputIsAnErrorAndLeavesNoOutput) {
    // The random bytes are encrypted under the right key, so decryption works and the failure has
    // to come from opening the archive.
    writeFile(dir_.file("random.bin"), crypto_test::runCommand("head -c 4096 /dev/urandom"));
    ASSERT_EQ(run("openssl enc -aes-256-cbc -K " + keyHex_ + " -iv " + iv_ +
                  " -nosalt -in random.bin -out random.dat"),
              0);
    EXPECT_EQ(run(tool_ + " unpack --key-file key.hex random.dat out.bin"), 1);
    EXPECT_NE(file("err.txt").find("Error opening 7zip file. Error 17"), std::string::npos)
        << file("err.txt");

    writeFile(dir_.file("x.lua"), "x = 1\n");
    ASSERT_EQ(run(tool_ + " pack --key-file key.hex x.lua x.dat"), 0);
    // 64 digits make a well-formed key that is merely the wrong one. No exact message is expected
    // here, only that there is one.
    writeFile(dir_.file("wrong.hex"), std::string(64, '7'));
    EXPECT_EQ(run(tool_ + " unpack --key-file wrong.hex x.dat out.bin"), 1);
    EXPECT_FALSE(file("err.txt").empty());
    // Both failed unpacks named out.bin, so this one check covers the two of them. It runs after
    // err.txt was read, because it overwrites that file.
    EXPECT_NE(run("test -e out.bin"), 0);

    writeFile(dir_.file("bad.hex"), "not hex");
    EXPECT_EQ(run(tool_ + " pack --key-file bad.hex x.lua y.dat"), 1);
    EXPECT_EQ(run(tool_ + " pack x.lua"), 1);
    EXPECT_EQ(file("err.txt").find(keyHex_), std::string::npos);
}

// Links planted at the output and at the name the old writer used for its
// temporary file: the output replaces the link, and neither link's target
// is written.
TEST_F(PackToolTest, PlantedLinksAtTheOutputAreReplacedNotFollowed) {
    writeFile(dir_.file("x.lua"), "x = 1\n");
    writeFile(dir_.file("victim"), "keep");
    writeFile(dir_.file("victim2"), "keep too");
    ASSERT_EQ(run("ln -s victim x.dat && ln -s victim2 x.dat.tmp"), 0);
    ASSERT_EQ(run(tool_ + " pack --key-file key.hex x.lua x.dat"), 0) << file("err.txt");
    EXPECT_EQ(file("victim"), "keep");
    EXPECT_EQ(file("victim2"), "keep too");
    // test -L looks at the name itself and does not follow it, so a non-zero status means that
    // x.dat is no longer a link.
    EXPECT_NE(run("test -L x.dat"), 0) << "x.dat is still a link";
    // Unpacking shows that what replaced the link is a complete packed file.
    ASSERT_EQ(run(tool_ + " unpack --key-file key.hex x.dat out.lua"), 0) << file("err.txt");
    EXPECT_EQ(file("out.lua"), "x = 1\n");
}
