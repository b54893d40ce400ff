/*
 * Runs the io file functions on real folders under a temporary directory, first with full paths
 * and then relative to the app-data, cache and bundle roots. The fixture points those shared roots
 * into its own folder for one test at a time, and each test builds the files it needs there.
 * Failures are compared on their whole message, including the errno number and the system's text
 * for it, so a changed wording breaks a test. The last test does without the fixture and reads the
 * roots on one thread while another sets them.
 */
#include <atomic>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "engine/io/AppFolders.h"
#include "engine/io/FileSystem.h"
#include "engine/io/IOException.h"
#include "engine/io/Streams.h"
#include "engine/io/tests/RootsGuard.h"
#include "testing/TempDir.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Turns a thrown IOException into its text so that a test can compare the message. Any other
// exception type passes through and fails the test. The marker returned when nothing is thrown
// equals none of the expected messages, so a missing exception shows up as a plain mismatch.
std::string what(const std::function<void()>& f) {
    try {
        f();
    } catch (const io::IOException& e) {
        return e.what();
    }
    return "(no exception)";
}

class FileSystem : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so dir must stay ahead of root, and
    // root ahead of the three paths built from it.
    testing_support::TempDir dir;
    std::string root = dir.path();
    // The trailing slash matters: tests append names directly, as in cache + "x/y/z".
    std::string data = root + "/data/";
    std::string cache = root + "/cache/";
    std::string bundle = root + "/bundle/";
    // Held by pointer so that the roots are switched in SetUp, once the folders are made. Being
    // the last member it is destroyed first, which puts the old roots back before dir goes.
    std::unique_ptr<io_test::RootsGuard> guard;
    void SetUp() override {
        mkdir(data.c_str(), 0700);
        mkdir(bundle.c_str(), 0700);
        guard = std::make_unique<io_test::RootsGuard>(bundle, data, cache);  // the cache root is missing
    }
};

TEST_F(FileSystem, TestsOnFilesFoldersAndMissingPaths) {
    writeFile(root + "/f", "12345");
    EXPECT_TRUE(io::fileExists(root + "/f"));
    // A folder counts as existing too; isFile and isDirectory below tell the two apart.
    EXPECT_TRUE(io::fileExists(root));
    EXPECT_FALSE(io::fileExists(root + "/missing"));
    EXPECT_TRUE(io::isFile(root + "/f"));
    EXPECT_FALSE(io::isFile(root));
    EXPECT_TRUE(io::isDirectory(root));
    EXPECT_FALSE(io::isDirectory(root + "/f"));
    EXPECT_FALSE(io::isFile(root + "/missing"));
    EXPECT_FALSE(io::isDirectory(root + "/missing"));
    EXPECT_EQ(io::getFileSize(root + "/f"), 5);
    // A path that runs through a plain file is an error (ENOTDIR), unlike a path that is merely
    // missing, which got a quiet false above.
    EXPECT_EQ(what([&] { io::isDirectory(root + "/f/x"); }),
              "Failed to check if " + root + "/f/x is a directory with errno 20 (Not a directory)");
    // There is no size to return for a missing file, so getFileSize throws where the checks above
    // answer false.
    EXPECT_EQ(what([&] { io::getFileSize(root + "/missing"); }),
              "Failed to stat file '" + root + "/missing' with errno 2 (No such file or directory)");
}

TEST_F(FileSystem, CreateDirectories) {
    io::createDirectory(root + "/a", false);
    io::createDirectory(root + "/a", false);  // exists: no error
    // The flag asks for missing parents as well: a exists here, b does not, and both b and c are
    // made.
    io::createDirectory(root + "/a/b/c", true);
    EXPECT_TRUE(io::isDirectory(root + "/a/b/c"));
    // Without the flag only the last part may be missing, so the absent x makes this fail.
    EXPECT_EQ(what([&] { io::createDirectory(root + "/x/y", false); }),
              "Failed to create directory " + root + "/x/y with errno 2 (No such file or directory)");
    // A plain file in the middle of the chain cannot become a folder, so asking for parents does
    // not help.
    writeFile(root + "/file", "");
    EXPECT_THROW(io::createDirectory(root + "/file/sub/deeper", true), io::IOException);
}

TEST_F(FileSystem, RemoveTreesFilesAndLinks) {
    io::createDirectory(root + "/t/a/b", true);
    writeFile(root + "/t/a/b/x", "x");
    writeFile(root + "/t/y", "y");
    writeFile(root + "/keep", "k");
    // The tree gets one link to a file and one to a folder, both outside it. A removal that walked
    // into dirlink would delete precious, and one that followed link would delete keep.
    ASSERT_EQ(symlink((root + "/keep").c_str(), (root + "/t/link").c_str()), 0);
    mkdir((root + "/outside").c_str(), 0700);
    writeFile(root + "/outside/precious", "p");
    ASSERT_EQ(symlink((root + "/outside").c_str(), (root + "/t/dirlink").c_str()), 0);
    // Despite its name, removeFile takes a folder with everything below it.
    io::removeFile(root + "/t");
    EXPECT_FALSE(io::fileExists(root + "/t"));
    // Links were removed, not followed.
    EXPECT_EQ(readFile(root + "/keep"), "k");
    EXPECT_EQ(readFile(root + "/outside/precious"), "p");
    io::removeFile(root + "/keep");
    EXPECT_FALSE(io::fileExists(root + "/keep"));
    EXPECT_EQ(what([&] { io::removeFile(root + "/missing"); }),
              "Failed to remove " + root + "/missing with errno 2 (No such file or directory)");
}

TEST_F(FileSystem, TouchCreatesOrUpdates) {
    std::string f = root + "/touched";
    // Taken before the touch, so the file's time can be equal to it or later, but not earlier.
    time_t before = time(nullptr);
    io::touchFile(f);
    EXPECT_EQ(readFile(f), "");
    EXPECT_GE(io::getModificationTime(f), static_cast<int64_t>(before));
    writeFile(f, "content");
    // Sets access and modification time to 1000000 seconds after the epoch, far before the time
    // noted above. The check after the second touch can then pass only if touchFile really moved
    // the time forward.
    struct utimbuf old = {1000000, 1000000};
    ASSERT_EQ(utime(f.c_str(), &old), 0);
    io::touchFile(f);
    // Touching an existing file must not truncate it.
    EXPECT_EQ(readFile(f), "content");
    EXPECT_GE(io::getModificationTime(f), static_cast<int64_t>(before));
    EXPECT_EQ(what([&] { io::touchFile(root + "/nofolder/x"); }),
              "open() failed for file '" + root + "/nofolder/x' with errno 2 (No such file or directory)");
}

TEST_F(FileSystem, RenameReportsFailure) {
    writeFile(root + "/a", "a");
    io::renameFile(root + "/a", root + "/b");
    EXPECT_EQ(readFile(root + "/b"), "a");
    // The first rename moved a away, so using it again as the source gives ENOENT.
    EXPECT_EQ(
        what([&] { io::renameFile(root + "/a", root + "/c"); }),
        "Failed to rename '" + root + "/a' to '" + root + "/c' with errno 2 (No such file or directory)");
}

TEST_F(FileSystem, CacheOperationsMakeTheRootOnDemand) {
    {
        // The cache root does not exist yet, so this one call has to make the root as well as x/y.
        // The stream is gone at the end of the scope, before the file is read back.
        auto out = io::openCacheOutput("x/y/z", true);
        out->write("zz", 2);
    }
    EXPECT_EQ(readFile(cache + "x/y/z"), "zz");
    // A leading slash is dropped: this is the same file under the cache root, not an absolute
    // path.
    EXPECT_TRUE(io::cacheIsFile("/x/y/z"));
    EXPECT_TRUE(io::cacheIsDirectory("x/y"));
    EXPECT_EQ(io::cacheGetFileSize("x/y/z"), 2);
    EXPECT_EQ(io::readAllText(*io::openCacheInput("x/y/z")), "zz");
    time_t now = time(nullptr);
    io::cacheTouch("x/t");
    // The clock may tick between time() and the touch, so a difference of one second either way is
    // accepted.
    EXPECT_LE(std::abs(io::cacheGetModificationTime("x/t") - static_cast<int64_t>(now)), 1);
    io::cacheRename("x/t", "x/u");
    EXPECT_TRUE(io::cacheIsFile("x/u"));
    io::cacheCreateDirectory("d/e", true);
    EXPECT_TRUE(io::cacheIsDirectory("d/e"));
    io::cacheRemove("x");
    EXPECT_FALSE(io::cacheIsDirectory("x"));
    // The empty path means the root itself, which must survive the removal of a folder inside it.
    EXPECT_TRUE(io::cacheIsDirectory(""));
}

TEST_F(FileSystem, AppDataOutputMakesItsParents) {
    {
        auto out = io::openAppDataOutput("/saves/slot1/game.lua", true);
        out->write("g", 1);
        // The parents are there as soon as the stream is open, before it is closed.
        EXPECT_TRUE(io::appDataIsDirectory("saves/slot1"));
        out->close();
    }
    EXPECT_TRUE(io::appDataExists("saves/slot1/game.lua"));
    EXPECT_EQ(io::readAllText(*io::openAppDataInput("saves/slot1/game.lua")), "g");
    // With the flag off, the missing folder other is not made and opening fails.
    EXPECT_THROW(io::openAppDataOutput("other/x.lua", false), io::IOException);
    io::appDataCreateDirectory("made", false);
    EXPECT_TRUE(io::appDataIsDirectory("made"));
    io::appDataRemove("saves");
    EXPECT_FALSE(io::appDataExists("saves"));
    writeFile(bundle + "b.txt", "");
    EXPECT_TRUE(io::bundleExists("/b.txt"));
    EXPECT_FALSE(io::bundleExists("c.txt"));
}

// Every root-relative operation refuses paths that leave the root, before
// it touches anything.
TEST_F(FileSystem, TraversalRefusedByEveryRootRelativeOperation) {
    // The fixture leaves the cache folder out, but the file named moved has to be written into it
    // below.
    mkdir(cache.c_str(), 0700);
    // The targets lie beside the roots: data + "../victim" resolves to root + "/victim", so an
    // operation that let the path through would hit a real file.
    writeFile(root + "/victim", "v");
    mkdir((root + "/victims").c_str(), 0700);
    writeFile(root + "/victims/v", "v");
    // Different ways out: a direct climb, a climb after going down, a bare "..", one behind a
    // leading slash, one that ends at the root, an absolute path behind extra slashes, a
    // backslash, and a zero byte in front of the climb. That last string needs its length of 13,
    // since otherwise it would end at the zero byte as "ok".
    const std::string attempts[] = {"../victim",  "a/../../victim", "..",
                                    "/../victim", "x/..",           "//" + root + "/victim",
                                    "..\\victim", std::string("ok\0/../victim", 13)};
    using Op = std::function<void(const std::string&)>;
    // The name only labels a failure. Operations with two path arguments appear once for each,
    // with a harmless value in the other, so both arguments are known to be checked.
    const std::pair<const char*, Op> ops[] = {
        {"appDataIsDirectory", [](const std::string& p) { io::appDataIsDirectory(p); }},
        {"appDataCreateDirectory", [](const std::string& p) { io::appDataCreateDirectory(p, true); }},
        {"appDataRemove", [](const std::string& p) { io::appDataRemove(p); }},
        {"appDataFindFiles base", [](const std::string& p) { io::appDataFindFiles(p, "*", 3, true); }},
        {"appDataFindFiles pattern",
         [](const std::string& p) { io::appDataFindFiles("", p + "/*", 3, false); }},
        {"cacheIsDirectory", [](const std::string& p) { io::cacheIsDirectory(p); }},
        {"cacheIsFile", [](const std::string& p) { io::cacheIsFile(p); }},
        {"cacheGetFileSize", [](const std::string& p) { io::cacheGetFileSize(p); }},
        {"cacheGetModificationTime", [](const std::string& p) { io::cacheGetModificationTime(p); }},
        {"cacheTouch", [](const std::string& p) { io::cacheTouch(p); }},
        {"cacheRename from", [](const std::string& p) { io::cacheRename(p, "moved"); }},
        {"cacheRename to", [](const std::string& p) { io::cacheRename("moved", p); }},
        {"cacheRemove", [](const std::string& p) { io::cacheRemove(p); }},
        {"cacheCreateDirectory", [](const std::string& p) { io::cacheCreateDirectory(p, true); }},
        {"cacheFindFiles base", [](const std::string& p) { io::cacheFindFiles(p, "*", 3, true); }},
        {"openAppDataInput", [](const std::string& p) { io::openAppDataInput(p); }},
        {"openAppDataOutput", [](const std::string& p) { io::openAppDataOutput(p, true); }},
        {"openCacheInput", [](const std::string& p) { io::openCacheInput(p); }},
        {"openCacheOutput", [](const std::string& p) { io::openCacheOutput(p, true); }},
    };
    writeFile(cache + "moved", "m");
    for (const auto& attempt : attempts) {
        for (const auto& [name, op] : ops) {
            std::string message = what([&] { op(attempt); });
            // Searching with rfind from position 0 is a starts-with test. An ordinary failure such
            // as a missing file does not count, because the path has to be refused as such.
            EXPECT_EQ(message.rfind("Refusing path", 0), 0u)
                << name << " with \"" << attempt << "\": " << message;
        }
        // The exists checks do not throw; they answer false even where the path would lead to a
        // real file.
        EXPECT_FALSE(io::appDataExists(attempt)) << attempt;
        EXPECT_FALSE(io::bundleExists(attempt)) << attempt;
    }
    EXPECT_EQ(readFile(root + "/victim"), "v");
    EXPECT_EQ(readFile(root + "/victims/v"), "v");
    // Still in place, so neither direction of cacheRename moved it.
    EXPECT_EQ(readFile(cache + "moved"), "m");
}

TEST_F(FileSystem, RemovalRefusesTheRootItself) {
    writeFile(data + "save.lua", "s");
    mkdir(cache.c_str(), 0700);
    writeFile(cache + "c", "c");
    // Each spelling comes down to the root itself, the backslash because it counts as a slash.
    for (const char* p : {"", "/", ".", "./", ".//", "\\"}) {
        EXPECT_THROW(io::appDataRemove(p), io::IOException) << p;
        EXPECT_THROW(io::cacheRemove(p), io::IOException) << p;
        EXPECT_THROW(io::cacheRename(p, "x"), io::IOException) << p;
    }
    EXPECT_EQ(readFile(data + "save.lua"), "s");
    EXPECT_EQ(readFile(cache + "c"), "c");
}

// A worker reads the roots while the main thread sets them: every read is
// one whole root, never a string being rewritten.
TEST(AppFolders, RootsReadWhileAnotherThreadSetsThemAreWhole) {
    // Two values that differ in both length and letter, so a mixture of old and new equals
    // neither.
    const std::string a(200, 'a'), b(300, 'b');
    // Sets all the roots to a before the reader starts; otherwise its first reads could return the
    // earlier roots and be counted as torn.
    io_test::RootsGuard guard(a, a, a);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            // The list holds strings of its own, so the comparisons work on what the getters
            // returned and not on later values.
            for (const std::string& root : {io::getAppDataRoot(), io::getCacheRoot(), io::getBundleRoot()})
                if (root != a && root != b) ++torn;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        // Even rounds take b and odd ones a. As the roots start as a, every round changes the
        // value.
        const std::string& next = i % 2 ? a : b;
        io::setAppDataRoot(next);
        io::setCacheRoot(next);
        io::setBundleRoot(next);
    }
    // Must come before join, since the reader loops until it sees the flag.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
