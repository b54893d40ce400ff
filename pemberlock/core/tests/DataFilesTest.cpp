// Encrypted data files: the packer's output through the game's readers and
// through the outside tools (openssl, 7-Zip), and the readers' failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "pemberlock/core/DataFiles.h"
#include "pemberlock/core/DataPack.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/Secrets.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/core/tests/ProgramRun.h"

namespace {

// The result holds a 28-byte Lua comment line, the 256 byte values and 3000 short lines, 26174
// bytes in all. Zero bytes and line breaks are among them, so any step that treats the data as
// text or stops at a zero would change the comparison.
std::string allBytes() {
    std::string s = "-- every byte value follows\n";
    // The counter is an int because an eight-bit one would wrap before reaching 256 and the loop
    // would not end.
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    for (int i = 0; i < 3000; ++i) s += "x = " + std::to_string(i) + "\n";
    return s;
}

// Turns a throw into a value, so one comparison covers both the failure and its text. Exceptions
// not derived from std::exception pass through and fail the calling test.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Copies by length rather than up to a terminator, so zero bytes survive into the compared string.
std::string asString(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

class DataFiles : public ::testing::Test {
protected:
    // Uses EXPECT because gtest's fatal checks need a void function. After a failed run the test
    // therefore goes on, with the program's output in the failure message and as the return value.
    std::string pack(const std::vector<std::string>& args) {
        gametest::ProgramRun run = gametest::runProgram("tessel", args);
        EXPECT_EQ(run.status, 0) << run.out;
        return run.out;
    }
    // gtest builds a new fixture object for each test, so files written by one test are not in the
    // folders object of the next.
    gametest::GameFolders folders;
};

TEST_F(DataFiles, APackedFileDecodesToItsBytesThroughTheGameAndThroughOpensslAnd7Zip) {
    const std::string content = allBytes();
    testing_support::writeFile(folders.bundle() + "/plain.lua", content);
    pack({"datapack", "data", folders.bundle() + "/plain.lua", folders.bundle() + "/packed.lua"});

    // A leading slash makes no difference: both names lead to the same file in the bundle folder.
    EXPECT_EQ(asString(readDataFile("packed.lua")), content);
    EXPECT_EQ(asString(readDataFile("/packed.lua")), content);

    const std::string dir = folders.bundle();
    // With a raw key given by -K, openssl derives no IV itself, so it is passed too. The decrypted
    // archive goes to packed.7z, which both 7-Zip calls below read.
    const gametest::ProgramRun openssl = gametest::runShell(
        "openssl enc -d -aes-256-cbc -K " + std::string(settings::kDataFileKeyHex) +
        " -iv 00000000000000000000000000000000 -in '" + dir + "/packed.lua' -out '" + dir + "/packed.7z'");
    ASSERT_EQ(openssl.status, 0) << openssl.out;
    // Standard error is dropped so that messages cannot mix with the extracted bytes, which are
    // compared exactly.
    const gametest::ProgramRun sevenZip = gametest::runShell("7zz x -so '" + dir + "/packed.7z' 2>/dev/null");
    ASSERT_EQ(sevenZip.status, 0);
    EXPECT_EQ(sevenZip.out, content);
    const gametest::ProgramRun listing = gametest::runShell("7zz l -slt '" + dir + "/packed.7z'");
    // The entry is named after the input's last path part, plain.lua, and not after the output
    // file or the full path.
    EXPECT_NE(listing.out.find("Path = plain.lua"), std::string::npos) << listing.out;
}

TEST_F(DataFiles, PackingIsDeterministic) {
    const std::string in = folders.bundle() + "/in.lua";
    testing_support::writeFile(in, "a = 1\n");
    pack({"datapack", "data", in, folders.bundle() + "/one"});
    // Changes the input's modification time between the two runs, so a time stored in the archive
    // would make the outputs differ.
    gametest::runShell("touch -d '2001-02-03 04:05:06' '" + in + "'");
    pack({"datapack", "data", in, folders.bundle() + "/two"});
    EXPECT_EQ(testing_support::readFile(folders.bundle() + "/one"), testing_support::readFile(folders.bundle() + "/two"));
    // Packing in process with the bare name in.lua gives the same bytes as the program, which ties
    // the program's output to this function and key.
    EXPECT_EQ(asString(DataPack::dataFile("in.lua", "a = 1\n", getDataFileKey())),
              testing_support::readFile(folders.bundle() + "/one"));
}

TEST_F(DataFiles, ReaderFlagsAndFailures) {
    const std::string content = "payload = true\n";
    const std::vector<uint8_t> archive = DataPack::archive("entry.lua", content);
    const std::vector<uint8_t> packed = DataPack::encrypt(archive, getDataFileKey());
    folders.addBundleFile("plain.7z", asString(archive));
    folders.addBundleFile("packed", asString(packed));
    folders.addBundleFile("empty", "");
    folders.addBundleFile("text", "not a cipher at all");
    // Two bytes that decrypt correctly but are no archive, so the failure must come from the
    // unpacking step.
    folders.addBundleFile("notarchive", asString(DataPack::encrypt({'h', 'i'}, getDataFileKey())));
    folders.addAppDataFile("packed", asString(packed));

    // The second argument asks for decryption and the third for unpacking. Each is tried alone and
    // with neither set; the app data read below uses both.
    EXPECT_EQ(asString(readBundleFile("packed", false, false)), asString(packed));
    EXPECT_EQ(asString(readBundleFile("plain.7z", false, true)), content);
    EXPECT_EQ(asString(readBundleFile("packed", true, false)), asString(archive));
    EXPECT_EQ(asString(readAppDataFile("packed", true, true)), content);
    io::MemoryAliasInputStream stream(packed.data(), static_cast<int>(packed.size()), "stream");
    EXPECT_EQ(asString(readEncryptedFile(stream)), content);
    io::MemoryAliasInputStream archiveStream(archive.data(), static_cast<int>(archive.size()), "");
    EXPECT_EQ(asString(unzipData(archiveStream)), content);

    // The cipher works in blocks of 16 bytes. The empty file has none, and the 19 characters of
    // the text file are not a whole number of them.
    EXPECT_EQ(messageOf([] { readDataFile("empty"); }), "Failed to decrypt input data");
    EXPECT_EQ(messageOf([] { readDataFile("text"); }), "Failed to decrypt input data");
    EXPECT_EQ(messageOf([] { decryptData({}); }), "Failed to decrypt input data");
    // Searching backwards from position 0 makes this a prefix check, so the error code after it
    // may vary.
    EXPECT_EQ(messageOf([] { readDataFile("notarchive"); }).rfind("Error opening 7zip file. Error ", 0), 0u);
    EXPECT_NE(messageOf([] { readDataFile("missing"); }), "(no exception)");
    EXPECT_NE(messageOf([] { readDataFile("../outside"); }), "(no exception)");
}

TEST_F(DataFiles, ALevelCarriesItsFileNameForTheLoadersCheck) {
    const std::string in = folders.bundle() + "/level.txt";
    testing_support::writeFile(in, "objects = { box = { x = 1 } }");
    ::mkdir((folders.bundle() + "/data").c_str(), 0700);
    ::mkdir((folders.bundle() + "/data/levels").c_str(), 0700);
    // The file name put into the level comes from the output path: the input is level.txt, yet the
    // loaded field reads test1.lua.
    pack({"datapack", "level", in, folders.bundle() + "/data/levels/test1.lua"});
    folders.addStartScripts();
    gametest::LogRecorder log;
    gametest::Game game;
    // The table lives in the game's Lua state, so it is declared after the game and destroyed
    // before it.
    lua::LuaTable level(game.lua().getState());
    game.lua().loadLuaFileToObject("levels/test1.lua", level, "", true, true);
    game.lua().set("level", level);
    EXPECT_EQ(game.eval("level.filename"), "test1.lua");
    EXPECT_EQ(game.eval("level.objects.box.x"), "1");
    // A name mismatch is logged while the values still load, so the field checks above would not
    // notice it.
    EXPECT_FALSE(log.contains("Unable to load lua file levels/test1.lua"));
}

TEST_F(DataFiles, SavesMadeByThePackerLoadAndInspect) {
    const std::string in = folders.bundle() + "/save.txt";
    testing_support::writeFile(in, "coins = 12\nname = \"a\"\n");
    pack({"datapack", "save", in, folders.appData() + "/settings.lua"});
    const std::string inspected = pack({"datapack", "inspect", "--save", folders.appData() + "/settings.lua"});
    EXPECT_NE(inspected.find("lua: ok, 2 fields"), std::string::npos) << inspected;
    // The final dash sends the unpacked text to standard output, which pack returns.
    const std::string unpacked = pack({"datapack", "unpack", "--save", folders.appData() + "/settings.lua", "-"});
    EXPECT_EQ(unpacked, "coins = 12\nname = \"a\"\n");

    testing_support::writeFile(in, "coins = 3\nerror('x')\n");
    pack({"datapack", "save", in, folders.appData() + "/broken.lua"});
    // Run directly because pack expects status 0. One field is counted: coins was set before the
    // error stopped the script.
    const gametest::ProgramRun broken =
        gametest::runProgram("tessel", {"datapack", "inspect", "--save", folders.appData() + "/broken.lua"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("lua: nuked, 1 fields"), std::string::npos) << broken.out;

    folders.addStartScripts();
    gametest::Game game;
    // The game reads the first save, made before the input file was rewritten, hence 12 and not 3.
    EXPECT_EQ(game.eval("settings.coins"), "12");
}

TEST_F(DataFiles, PackerCommandLine) {
    EXPECT_EQ(gametest::runProgram("tessel", {"datapack", "--help"}).status, 0);
    EXPECT_NE(gametest::runProgram("tessel", {"datapack", "data", "only-one"}).status, 0);
    EXPECT_NE(gametest::runProgram("tessel", {"datapack", "nonsense", "a", "b"}).status, 0);
    const gametest::ProgramRun missing = gametest::runProgram("tessel", {"datapack", "data", "/no/such", "/tmp/x"});
    EXPECT_NE(missing.status, 0);
    // A wrong key does not decode; the key itself is never printed.
    const std::string in = folders.bundle() + "/in.lua";
    testing_support::writeFile(in, "a = 1\n");
    // 64 hex digits make 32 bytes, the length of an AES-256 key.
    testing_support::writeFile(folders.bundle() + "/key", std::string(64, '7'));
    pack({"datapack", "data", "--key-file", folders.bundle() + "/key", in, folders.bundle() + "/other"});
    // No key file is named here, so inspect does not get the key the file was packed with, and
    // fails.
    const gametest::ProgramRun wrong = gametest::runProgram("tessel", {"datapack", "inspect", folders.bundle() + "/other"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.out.find(settings::kDataFileKeyHex), std::string::npos);
    EXPECT_EQ(wrong.out.find(std::string(64, '7')), std::string::npos);
}

}  // namespace
