#include <cstdlib>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/BundleInputStream.h"
#include "engine/io/FileInputStream.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/IOException.h"
#include "engine/io/Streams.h"
#include "engine/io/tests/RootsGuard.h"
#include "engine/lang/Log.h"
#include "testing/TempDir.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

std::string what(const std::function<void()>& f) {
    try {
        f();
    } catch (const io::IOException& e) {
        return e.what();
    }
    return "(no exception)";
}

int fileMode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 0777);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

class CollectingLog : public lang::log::Listener {
public:
    CollectingLog() { lang::log::addListener(this); }
    ~CollectingLog() override { lang::log::removeListener(this); }
    void write(const lang::log::Entry& e) override { entries.push_back(e.tag + ": " + e.message); }
    std::vector<std::string> entries;
};

class FileStreams : public ::testing::Test {
protected:
    TempDir dir;
    std::string bundle = dir.path() + "/bundle/";
    std::string data = dir.path() + "/data/";
    std::string cache = dir.path() + "/cache/";
    void SetUp() override {
        mkdir(bundle.c_str(), 0700);
        mkdir(data.c_str(), 0700);
        mkdir(cache.c_str(), 0700);
        guard = std::make_unique<io_test::RootsGuard>(bundle, data, cache);
    }
    void TearDown() override { guard.reset(); }
    std::unique_ptr<io_test::RootsGuard> guard;
};

TEST_F(FileStreams, ReadSkipSeekAvailable) {
    writeFile(bundle + "a.bin", "0123456789");
    io::FileInputStream in(bundle + "./a.bin");
    EXPECT_EQ(in.toString(), bundle + "a.bin");
    EXPECT_EQ(in.available(), 10);
    char buf[16];
    EXPECT_EQ(in.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(in.skip(3), 3);
    EXPECT_EQ(in.available(), 3);
    EXPECT_EQ(in.read(buf, 16), 3);
    EXPECT_EQ(in.read(buf, 16), 0);
    EXPECT_EQ(in.available(), 0);
    EXPECT_TRUE(in.seek(0, 2));
    EXPECT_EQ(in.available(), 0);
    EXPECT_TRUE(in.seek(2, 0));
    EXPECT_EQ(io::readAllText(in), "23456789");
    EXPECT_FALSE(in.seek(-100, 0));
    EXPECT_FALSE(in.seek(0, 9));
    // Skipping past the end is no error; the next read finds the end.
    in.seek(0, 0);
    EXPECT_EQ(in.skip(100), 100);
    EXPECT_EQ(in.read(buf, 1), 0);
    EXPECT_EQ(in.available(), 0);
}

TEST_F(FileStreams, OpenFailures) {
    EXPECT_EQ(what([&] { io::FileInputStream s(bundle + "missing"); }),
              "Failed to open " + bundle + "missing with errno 2 (No such file or directory)");
    EXPECT_EQ(what([&] { io::FileInputStream s(bundle); }), "Failed to open " + bundle + " with errno 22");
    // A folder is refused rather than read as nonsense.
    EXPECT_EQ(what([&] { io::FileInputStream s(dir.path() + "/bundle"); }),
              "Failed to open " + dir.path() + "/bundle with errno 21 (Is a directory)");
    EXPECT_EQ(
        what([&] { io::FileOutputStream s(dir.path() + "/nofolder/x"); }),
        "Failed to open " + dir.path() + "/nofolder/x for writing with errno 2 (No such file or directory)");
    // The empty relative path names the root folder itself.
    EXPECT_EQ(what([&] { io::BundleInputStream s(""); }), "Failed to open " + bundle + " with errno 22");
}

TEST_F(FileStreams, RootRelativeStreamsDropOneLeadingSlash) {
    mkdir((bundle + "data").c_str(), 0700);
    writeFile(bundle + "data/x.json", "{}");
    writeFile(data + "save.lua", "s");
    io::BundleInputStream a("/data/x.json");
    io::BundleInputStream b("data/x.json");
    EXPECT_EQ(a.toString(), bundle + "data/x.json");
    EXPECT_EQ(a.toString(), b.toString());
    EXPECT_EQ(io::readAllText(a), "{}");
    io::AppDataInputStream c("/save.lua");
    EXPECT_EQ(io::readAllText(c), "s");
}

TEST_F(FileStreams, CacheRootDefaultsUnderAppData) {
    io::setCacheRoot("");
    EXPECT_EQ(io::getCacheRoot(), data + "Tessel-Cache");
    io::setAppDataRoot(".");
    io::setCacheRoot("");
    EXPECT_EQ(io::getCacheRoot(), "Tessel-Cache");
}

TEST_F(FileStreams, OutputStreamWritesInPlaceWithPrivateMode) {
    std::string path = cache + "out.bin";
    {
        io::FileOutputStream out(path);
        out.write("abc", 3);
        EXPECT_EQ(out.toString(), path);
    }
    EXPECT_EQ(readFile(path), "abc");
    EXPECT_EQ(fileMode(path), 0600);
    {
        io::FileOutputStream out(path);  // truncates
        out.write("z", 1);
    }
    EXPECT_EQ(readFile(path), "z");
}

TEST_F(FileStreams, TraversalRefusedByEveryRootRelativeStream) {
    writeFile(dir.path() + "/secret", "secret");
    const char* attempts[] = {"../secret",    "a/../../secret",  "..",         "x/..", "/../secret",
                              "//etc/passwd", "\\\\etc\\passwd", "..\\secret", "C:/x", "ok\0../x"};
    for (const char* raw : attempts) {
        std::string p = raw;
        if (std::string(raw) == "ok") p = std::string("ok\0x", 4);
        SCOPED_TRACE(p);
        EXPECT_THROW(io::BundleInputStream{p}, io::IOException);
        EXPECT_THROW(io::AppDataInputStream{p}, io::IOException);
        EXPECT_THROW(io::AppDataOutputStream{p}, io::IOException);
    }
    EXPECT_EQ(readFile(dir.path() + "/secret"), "secret");
    EXPECT_FALSE(exists(dir.path() + "/secret.tmp"));
    EXPECT_EQ(what([] { io::BundleInputStream s("a/../../secret"); }),
              "Refusing path \"a/../../secret\" outside its root folder");
    EXPECT_EQ(what([] { io::AppDataInputStream s(std::string("a\0b", 3)); }),
              "Refusing path \"a\" with a NUL byte");
    // Names that merely contain dots are fine.
    writeFile(data + "file..txt", "d");
    io::AppDataInputStream ok("./file..txt");
    EXPECT_EQ(io::readAllText(ok), "d");
}

TEST_F(FileStreams, AtomicSaveReplacesOnRelease) {
    writeFile(data + "save.lua", "old");
    {
        io::AppDataOutputStream out("/save.lua");
        EXPECT_EQ(out.toString(), data + "save.lua");
        out.write("new content", 11);
        EXPECT_EQ(readFile(data + "save.lua"), "old");
        EXPECT_TRUE(exists(data + "save.lua.tmp"));
        EXPECT_EQ(fileMode(data + "save.lua.tmp"), 0600);
    }
    EXPECT_EQ(readFile(data + "save.lua"), "new content");
    EXPECT_FALSE(exists(data + "save.lua.tmp"));
    EXPECT_EQ(fileMode(data + "save.lua"), 0600);
}

TEST_F(FileStreams, ExplicitCloseReportsAFailedRename) {
    // A folder in the target's place makes the rename fail.
    mkdir((data + "slot").c_str(), 0700);
    writeFile(data + "slot/keep", "k");
    io::AppDataOutputStream out("slot");
    out.write("x", 1);
    std::string message = what([&] { out.close(); });
    EXPECT_EQ(message.rfind("Failed renaming, not saving " + data + "slot: ", 0), 0u) << message;
    EXPECT_EQ(readFile(data + "slot/keep"), "k");
    EXPECT_EQ(what([&] { out.write("y", 1); }), "Writing to " + data + "slot failed, stream state broken");
}

TEST_F(FileStreams, FailedRenameOnReleaseIsLogged) {
    mkdir((data + "slot").c_str(), 0700);
    CollectingLog log;
    {
        io::AppDataOutputStream out("slot");
        out.write("x", 1);
    }
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].rfind("AppDataOutputStream: Failed renaming, not saving " + data + "slot", 0),
              0u)
        << log.entries[0];
}

TEST_F(FileStreams, WriteFailureBreaksTheStreamAndKeepsTheTarget) {
    // NAME.tmp leads to a device that is always full.
    writeFile(data + "full.lua", "old");
    ASSERT_EQ(symlink("/dev/full", (data + "full.lua.tmp").c_str()), 0);
    CollectingLog log;
    {
        io::AppDataOutputStream out("full.lua");
        std::string big(100000, 'x');
        EXPECT_EQ(what([&] { out.write(big.data(), 100000); }),
                  "Failed to write 100000 bytes to " + data + "full.lua");
        EXPECT_EQ(what([&] { out.write("a", 1); }),
                  "Writing to " + data + "full.lua failed, stream state broken");
    }
    EXPECT_EQ(readFile(data + "full.lua"), "old");
}

TEST_F(FileStreams, FlushFailureOnReleaseKeepsTheTarget) {
    writeFile(data + "full.lua", "old");
    ASSERT_EQ(symlink("/dev/full", (data + "full.lua.tmp").c_str()), 0);
    CollectingLog log;
    {
        io::AppDataOutputStream out("full.lua");
        out.write("small", 5);  // buffered: fails only when flushed
    }
    EXPECT_EQ(readFile(data + "full.lua"), "old");
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(
        log.entries[0].rfind("AppDataOutputStream: Failed flushing, not saving " + data + "full.lua: ", 0),
        0u)
        << log.entries[0];
}

TEST_F(FileStreams, OpenFailureOfTheSaveLeavesTheTarget) {
    EXPECT_EQ(
        what([] { io::AppDataOutputStream s("nofolder/x.lua"); }),
        "Failed to open " + data + "nofolder/x.lua for writing, with errno 2 (No such file or directory)");
}

// A child process saves through the stream; the parent kills it with SIGKILL
// while the save is under way.
TEST_F(FileStreams, KilledSaveLeavesTheOldFile) {
    writeFile(data + "highscores.lua", "old scores");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        io::AppDataOutputStream out("highscores.lua");
        std::string chunk(64 * 1024, 'n');
        for (int i = 0; i < 4; ++i) out.write(chunk.data(), static_cast<int>(chunk.size()));
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1) _exit(3);
        for (;;) pause();  // killed mid-save
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_TRUE(exists(data + "highscores.lua.tmp"));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(data + "highscores.lua"), "old scores");
    // The next save succeeds over the stale temporary file.
    {
        io::AppDataOutputStream out("highscores.lua");
        out.write("newer", 5);
        out.close();
    }
    EXPECT_EQ(readFile(data + "highscores.lua"), "newer");
}

TEST_F(FileStreams, FinishedSaveInAChildLeavesTheNewFile) {
    writeFile(data + "settings.lua", "old");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            io::AppDataOutputStream out("settings.lua");
            out.write("saved by child", 14);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(data + "settings.lua"), "saved by child");
    EXPECT_FALSE(exists(data + "settings.lua.tmp"));
}

TEST(DefaultRoots, FromEnvironmentAndXdg) {
    TempDir dir;
    io_test::RootsGuard guard(".", ".", "");
    auto setenvOrUnset = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char* names[] = {"TESSEL_BUNDLE_ROOT", "TESSEL_APPDATA_ROOT", "TESSEL_CACHE_ROOT", "XDG_DATA_HOME",
                           "XDG_CACHE_HOME"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved.emplace_back(n, v ? v : std::string("\x01"));
    }
    setenvOrUnset("TESSEL_BUNDLE_ROOT", (dir.path() + "/b").c_str());
    setenvOrUnset("TESSEL_APPDATA_ROOT", nullptr);
    setenvOrUnset("TESSEL_CACHE_ROOT", nullptr);
    setenvOrUnset("XDG_DATA_HOME", (dir.path() + "/xdg-data").c_str());
    setenvOrUnset("XDG_CACHE_HOME", (dir.path() + "/xdg-cache").c_str());
    io::initDefaultRoots("game");
    EXPECT_EQ(io::getBundleRoot(), dir.path() + "/b/");
    EXPECT_EQ(io::getAppDataRoot(), dir.path() + "/xdg-data/game/");
    EXPECT_EQ(io::getCacheRoot(), dir.path() + "/xdg-cache/game/");
    EXPECT_EQ(fileMode(dir.path() + "/xdg-data/game"), 0700);
    EXPECT_TRUE(exists(dir.path() + "/xdg-cache/game"));

    setenvOrUnset("TESSEL_APPDATA_ROOT", (dir.path() + "/explicit").c_str());
    io::initDefaultRoots("game");
    EXPECT_EQ(io::getAppDataRoot(), dir.path() + "/explicit/");

    for (auto& [n, v] : saved) setenvOrUnset(n.c_str(), v == "\x01" ? nullptr : v.c_str());
}

}  // namespace
