#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>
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
#include "engine/io/PrivateFile.h"
#include "engine/io/Streams.h"
#include "engine/io/tests/ChildProcess.h"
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
                              "//etc/passwd", "\\\\etc\\passwd", "..\\secret", "ok\0../x"};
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

// The temporary files of saves of name in folder.
std::vector<std::string> temporaries(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    DIR* d = opendir(folder.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() == name.size() + 11 && n.compare(0, name.size() + 1, name + ".") == 0 &&
            n.compare(n.size() - 4, 4, ".tmp") == 0)
            found.push_back(folder + n);
    }
    closedir(d);
    return found;
}

TEST_F(FileStreams, AtomicSaveReplacesOnClose) {
    writeFile(data + "save.lua", "old");
    io::AppDataOutputStream out("/save.lua");
    EXPECT_EQ(out.toString(), data + "save.lua");
    out.write("new content", 11);
    EXPECT_EQ(readFile(data + "save.lua"), "old");
    std::string tmp = out.getTemporaryPath();
    EXPECT_EQ(temporaries(data, "save.lua"), std::vector<std::string>{tmp});
    EXPECT_EQ(fileMode(tmp), 0600);
    out.close();
    EXPECT_EQ(readFile(data + "save.lua"), "new content");
    EXPECT_TRUE(temporaries(data, "save.lua").empty());
    EXPECT_EQ(fileMode(data + "save.lua"), 0600);
    EXPECT_NO_THROW(out.close());
    EXPECT_EQ(what([&] { out.write("x", 1); }), "Writing to " + data + "save.lua failed, stream state broken");
}

// Every stream has a temporary file of its own.
TEST_F(FileStreams, TemporaryNamesAreUniquePerStream) {
    io::AppDataOutputStream a("slot.lua");
    io::AppDataOutputStream b("slot.lua");
    EXPECT_NE(a.getTemporaryPath(), b.getTemporaryPath());
    EXPECT_EQ(temporaries(data, "slot.lua").size(), 2u);
}

// A save abandoned by an exception in the middle of its writing.
TEST_F(FileStreams, ReleaseWithoutCloseKeepsTheOldFile) {
    writeFile(data + "save.lua", "old");
    CollectingLog log;
    auto saveHalf = [] {
        lang::Ptr<io::OutputStream> out(new io::AppDataOutputStream("save.lua"));
        out->write("half of the n", 13);
        throw std::runtime_error("the serialiser failed");
    };
    EXPECT_THROW(saveHalf(), std::runtime_error);
    EXPECT_EQ(readFile(data + "save.lua"), "old");
    EXPECT_TRUE(temporaries(data, "save.lua").empty());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0], "AppDataOutputStream: Not saving " + data +
                                  "save.lua: the stream was released before it was closed");
}

// A link planted where a save used to put its temporary file, or at the
// exact name a save picks, is never written through.
TEST_F(FileStreams, PlantedLinksAreNeverFollowed) {
    writeFile(dir.path() + "/victim", "precious");
    writeFile(data + "save.lua", "old");
    ASSERT_EQ(symlink((dir.path() + "/victim").c_str(), (data + "save.lua.tmp").c_str()), 0);
    {
        io::AppDataOutputStream out("save.lua");
        out.write("new", 3);
        out.close();
    }
    EXPECT_EQ(readFile(data + "save.lua"), "new");
    EXPECT_EQ(readFile(dir.path() + "/victim"), "precious");

    // The exclusive create under every temporary name: a link in the name's place makes it fail.
    std::string name = data + "save.lua.Abc123.tmp";
    ASSERT_EQ(symlink((dir.path() + "/victim").c_str(), name.c_str()), 0);
    errno = 0;
    EXPECT_EQ(io::createPrivateFile(name), nullptr);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(symlink((dir.path() + "/missing").c_str(), (data + "dangling.tmp").c_str()), 0);
    EXPECT_EQ(io::createPrivateFile(data + "dangling.tmp"), nullptr);
    EXPECT_FALSE(exists(dir.path() + "/missing"));
    EXPECT_EQ(readFile(dir.path() + "/victim"), "precious");
}

// Two saves of one name: neither mixes with the other, and the one whose
// content did not land says so.
TEST_F(FileStreams, TheLoserOfTwoSavesReportsIt) {
    writeFile(data + "slot.lua", "old");
    io::AppDataOutputStream first("slot.lua");
    io::AppDataOutputStream second("slot.lua");
    first.write("first-", 6);
    second.write("second-", 7);
    first.write("done", 4);
    second.write("done", 4);
    second.close();
    EXPECT_EQ(readFile(data + "slot.lua"), "second-done");
    std::string message = what([&] { first.close(); });
    EXPECT_EQ(message, "Not saving " + data +
                           "slot.lua: another save replaced it while this one was being written");
    EXPECT_EQ(what([&] { first.close(); }), message);
    EXPECT_EQ(readFile(data + "slot.lua"), "second-done");
    EXPECT_TRUE(temporaries(data, "slot.lua").empty());

    // Saves one after the other are no contest.
    io::AppDataOutputStream third("slot.lua");
    third.write("third", 5);
    third.close();
    EXPECT_EQ(readFile(data + "slot.lua"), "third");
}

TEST_F(FileStreams, ConcurrentSavesOfOneNameNeverBlend) {
    const std::string a(200000, 'a'), b(200000, 'b');
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> opened{0};
        std::atomic<int> saved{0};
        auto save = [&](const std::string& content) {
            io::AppDataOutputStream out("race.bin");
            ++opened;
            while (opened.load() < 2) std::this_thread::yield();  // both are open before either closes
            for (size_t at = 0; at < content.size(); at += 10000) out.write(content.data() + at, 10000);
            try {
                out.close();
                ++saved;
            } catch (const io::IOException&) {
            }
        };
        std::thread t1(save, a), t2(save, b);
        t1.join();
        t2.join();
        EXPECT_EQ(saved.load(), 1) << "round " << round;
        std::string result = readFile(data + "race.bin");
        EXPECT_TRUE(result == a || result == b) << "round " << round << ": a blend";
        EXPECT_TRUE(temporaries(data, "race.bin").empty());
    }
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
    EXPECT_TRUE(temporaries(data, "slot").empty());
    EXPECT_EQ(what([&] { out.write("y", 1); }), "Writing to " + data + "slot failed, stream state broken");
}

// A file-size limit in a child process stands for a full disk.
TEST_F(FileStreams, WriteFailureBreaksTheStreamAndKeepsTheTarget) {
    writeFile(data + "full.lua", "old");
    std::string report = io_test::inChild([&] {
        io_test::limitFileSize(1000);
        io::AppDataOutputStream out("full.lua");
        std::string big(100000, 'x');
        std::string r = io_test::expectEqual("write", what([&] { out.write(big.data(), 100000); }),
                                             "Failed to write 100000 bytes to " + data + "full.lua");
        r += io_test::expectEqual("next write", what([&] { out.write("a", 1); }),
                                  "Writing to " + data + "full.lua failed, stream state broken");
        r += io_test::expectEqual("close", what([&] { out.close(); }),
                                  "Writing to " + data + "full.lua failed, not saving it");
        return r;
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(readFile(data + "full.lua"), "old");
    EXPECT_TRUE(temporaries(data, "full.lua").empty());
}

TEST_F(FileStreams, FlushFailureOnCloseKeepsTheTarget) {
    writeFile(data + "full.lua", "old");
    std::string report = io_test::inChild([&] {
        io_test::limitFileSize(0);
        io::AppDataOutputStream out("full.lua");
        out.write("small", 5);  // buffered: fails only when flushed
        return io_test::expectEqual("close", what([&] { out.close(); }),
                                    "Failed flushing, not saving " + data + "full.lua: File too large");
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(readFile(data + "full.lua"), "old");
    EXPECT_TRUE(temporaries(data, "full.lua").empty());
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
    EXPECT_EQ(temporaries(data, "highscores.lua").size(), 1u);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readFile(data + "highscores.lua"), "old scores");
    // The next save succeeds beside the stale temporary file.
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
            out.close();
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(data + "settings.lua"), "saved by child");
    EXPECT_TRUE(temporaries(data, "settings.lua").empty());
}

// /dev/full: every write fails with ENOSPC once the buffer goes out.
TEST_F(FileStreams, PlainOutputReportsAFailedClose) {
    {
        io::FileOutputStream out("/dev/full");
        out.write("abc", 3);  // buffered
        EXPECT_EQ(what([&] { out.close(); }),
                  "Failed to close /dev/full with errno 28 (No space left on device)");
        EXPECT_EQ(what([&] { out.close(); }),
                  "Failed to close /dev/full with errno 28 (No space left on device)");
        EXPECT_EQ(what([&] { out.write("d", 1); }), "Failed to write 1 bytes to /dev/full");
    }
    CollectingLog log;
    {
        io::FileOutputStream out("/dev/full");
        out.write("abc", 3);
    }
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0], "FileOutputStream: Failed to close /dev/full with errno 28 (No space left on device)");
    // And a file that reached its place closes cleanly.
    io::FileOutputStream ok(cache + "fine.bin");
    ok.write("fine", 4);
    EXPECT_NO_THROW(ok.close());
    EXPECT_EQ(readFile(cache + "fine.bin"), "fine");
}

// Sets and unsets the variables the roots come from, and puts them back.
class RootEnvironment {
public:
    RootEnvironment() {
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    ~RootEnvironment() {
        for (auto& [n, v] : saved_) set(n.c_str(), v ? v->c_str() : nullptr);
    }
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // All unset but HOME, which is value.
    void only(const char* home) {
        for (const char* n : kNames) set(n, nullptr);
        set("HOME", home);
    }

private:
    static constexpr const char* kNames[] = {"HOME",          "TESSEL_BUNDLE_ROOT", "TESSEL_APPDATA_ROOT",
                                             "TESSEL_CACHE_ROOT", "XDG_DATA_HOME",     "XDG_CACHE_HOME"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DefaultRoots, FromEnvironmentAndXdg) {
    TempDir dir;
    io_test::RootsGuard guard(".", ".", "");
    RootEnvironment env;
    env.only((dir.path() + "/home").c_str());
    RootEnvironment::set("TESSEL_BUNDLE_ROOT", (dir.path() + "/b").c_str());
    RootEnvironment::set("XDG_DATA_HOME", (dir.path() + "/xdg-data").c_str());
    RootEnvironment::set("XDG_CACHE_HOME", (dir.path() + "/xdg-cache").c_str());
    io::initDefaultRoots("game");
    EXPECT_EQ(io::getBundleRoot(), dir.path() + "/b/");
    EXPECT_EQ(io::getAppDataRoot(), dir.path() + "/xdg-data/game/");
    EXPECT_EQ(io::getCacheRoot(), dir.path() + "/xdg-cache/game/");
    EXPECT_EQ(fileMode(dir.path() + "/xdg-data/game"), 0700);
    EXPECT_TRUE(exists(dir.path() + "/xdg-cache/game"));

    RootEnvironment::set("TESSEL_APPDATA_ROOT", (dir.path() + "/explicit").c_str());
    io::initDefaultRoots("game");
    EXPECT_EQ(io::getAppDataRoot(), dir.path() + "/explicit/");

    // Without XDG folders the user's home holds them.
    env.only((dir.path() + "/home").c_str());
    io::initDefaultRoots("game");
    EXPECT_EQ(io::getAppDataRoot(), dir.path() + "/home/.local/share/game/");
    EXPECT_EQ(io::getCacheRoot(), dir.path() + "/home/.cache/game/");
}

TEST(DefaultRoots, WithoutHomeTheRootsAreRefused) {
    TempDir dir;
    io_test::RootsGuard guard("/kept/bundle/", "/kept/data/", "/kept/cache/");
    RootEnvironment env;
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        env.only(home);
        EXPECT_EQ(what([] { io::initDefaultRoots("game"); }),
                  "Refusing to choose the app-data folder: HOME is not set (set HOME, XDG_DATA_HOME or the "
                  "folder's TESSEL_ variable)");
    }
    RootEnvironment::set("XDG_DATA_HOME", (dir.path() + "/data").c_str());
    EXPECT_EQ(what([] { io::initDefaultRoots("game"); }),
              "Refusing to choose the cache folder: HOME is not set (set HOME, XDG_CACHE_HOME or the folder's "
              "TESSEL_ variable)");
    // Nothing was set, nothing fell back on a shared place.
    EXPECT_EQ(io::getAppDataRoot(), "/kept/data/");
    EXPECT_EQ(io::getCacheRoot(), "/kept/cache/");
    EXPECT_FALSE(exists("/tmp/.local/share/game"));
    // With every folder named, HOME is not needed.
    RootEnvironment::set("XDG_CACHE_HOME", (dir.path() + "/cache").c_str());
    io::initDefaultRoots("game");
    EXPECT_EQ(io::getAppDataRoot(), dir.path() + "/data/game/");
}

TEST(DefaultRoots, FoldersOthersControlAreRefused) {
    TempDir dir;
    io_test::RootsGuard guard("/kept/bundle/", "/kept/data/", "/kept/cache/");
    RootEnvironment env;
    env.only((dir.path() + "/home").c_str());
    std::string shared = dir.path() + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);  // as /tmp is
    RootEnvironment::set("TESSEL_APPDATA_ROOT", shared.c_str());
    EXPECT_EQ(what([] { io::initDefaultRoots("game"); }),
              "Refusing the app-data folder " + shared + ": other users may write to it (mode 1777)");
    ASSERT_EQ(chmod(shared.c_str(), 0770), 0);
    EXPECT_EQ(what([] { io::initDefaultRoots("game"); }),
              "Refusing the app-data folder " + shared + ": other users may write to it (mode 0770)");

    // A folder of another user (made so when the test runs as root; else one of root's own).
    std::string foreign = dir.path() + "/foreign";
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    } else {
        foreign = "/usr";
    }
    RootEnvironment::set("TESSEL_APPDATA_ROOT", (dir.path() + "/mine").c_str());
    RootEnvironment::set("TESSEL_CACHE_ROOT", foreign.c_str());
    EXPECT_EQ(what([] { io::initDefaultRoots("game"); }),
              "Refusing the cache folder " + foreign + ": it belongs to another user");

    // A link in the root's place that another user planted, even to a folder of ours.
    std::string link = dir.path() + "/link";
    ASSERT_EQ(mkdir((dir.path() + "/ours").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir.path() + "/ours").c_str(), link.c_str()), 0);
    RootEnvironment::set("TESSEL_CACHE_ROOT", link.c_str());
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        EXPECT_EQ(what([] { io::initDefaultRoots("game"); }),
                  "Refusing the cache folder " + link + ": it is a link that belongs to another user");
        ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    }
    // The user's own link to the user's own folder is fine.
    io::initDefaultRoots("game");
    EXPECT_EQ(io::getCacheRoot(), link + "/");

    // A file in the root's place.
    writeFile(dir.path() + "/file", "x");
    RootEnvironment::set("TESSEL_CACHE_ROOT", (dir.path() + "/file").c_str());
    EXPECT_NE(what([] { io::initDefaultRoots("game"); }).find("Refusing the cache folder"),
              std::string::npos);
    EXPECT_EQ(io::getCacheRoot(), link + "/");
}

// ":" is an ordinary character of a name here: no drive, no change of case.
TEST_F(FileStreams, AColonIsAnOrdinaryCharacter) {
    mkdir((data + "c:").c_str(), 0700);
    writeFile(data + "c:/x:y.lua", "colons");
    io::AppDataInputStream in("c:/x:y.lua");
    EXPECT_EQ(in.toString(), data + "c:/x:y.lua");
    EXPECT_EQ(io::readAllText(in), "colons");
    io::FileInputStream full(data + "c:/x:y.lua");
    EXPECT_EQ(full.toString(), data + "c:/x:y.lua");
}

// A path longer than the old fixed buffer, which the system still takes.
TEST_F(FileStreams, LongPathsOpen) {
    std::string path = data;
    while (path.size() < 2000) {
        path += std::string(200, 'd') + "/";
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    writeFile(path + "deep.txt", "deep");
    io::FileInputStream in(path + "deep.txt");
    EXPECT_EQ(io::readAllText(in), "deep");
    std::string relative = path.substr(data.size()) + "deep.txt";
    io::AppDataInputStream rel(relative);
    EXPECT_EQ(io::readAllText(rel), "deep");
}

// Streams whose size is unknown are read to their end.
TEST_F(FileStreams, ReadAllReadsPipesAndProcFilesToTheEnd) {
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += std::string(100 + i, static_cast<char>('a' + i % 26));
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) _exit(1);
        // In pieces, with pauses, so the reader meets short reads.
        for (size_t at = 0; at < expected.size();) {
            size_t n = std::min<size_t>(333, expected.size() - at);
            if (::write(fd, expected.data() + at, n) != static_cast<ssize_t>(n)) _exit(2);
            at += n;
            usleep(2000);
        }
        ::close(fd);
        _exit(0);
    }
    {
        io::FileInputStream in(fifo);
        EXPECT_LT(in.available(), 0);
        EXPECT_EQ(io::readAllText(in), expected);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // /proc files say they are empty.
    std::string cmdline = readFile("/proc/self/cmdline");
    ASSERT_FALSE(cmdline.empty());
    io::FileInputStream proc("/proc/self/cmdline");
    EXPECT_LT(proc.available(), 0);
    EXPECT_EQ(io::readAllText(proc), cmdline);
    // An empty ordinary file still reports its size.
    writeFile(data + "empty", "");
    io::FileInputStream empty(data + "empty");
    EXPECT_EQ(empty.available(), 0);
    EXPECT_EQ(io::readAllText(empty), "");
}

// Bytes that differ from block to block, so that a copy from a wrong offset shows.
std::string patterned(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
}

// A file to a file goes through the kernel; what was read and written
// through the streams before still counts, and both go on after the copy.
TEST_F(FileStreams, CopyBetweenFilesStartsAndEndsWhereTheStreamsStand) {
    const std::string content = patterned((3 << 20) + 1234);
    writeFile(data + "source.bin", content);
    io::FileInputStream in(data + "source.bin");
    char head[10];
    ASSERT_EQ(in.read(head, 10), 10);  // the stream has read ahead further
    io::FileOutputStream out(cache + "target.bin");
    out.write("head", 4);  // still in the stream's buffer
    EXPECT_EQ(io::copyStream(in, out), static_cast<int>(content.size()) - 10);
    EXPECT_EQ(in.available(), 0);
    EXPECT_EQ(in.read(head, 1), 0);
    out.write("tail", 4);
    out.close();
    // (compared as a whole: a failure would print megabytes)
    EXPECT_TRUE(readFile(cache + "target.bin") == "head" + content.substr(10) + "tail");

    // Nothing left to copy: 0, and nothing is written.
    io::FileOutputStream none(cache + "none.bin");
    EXPECT_EQ(io::copyStream(in, none), 0);
    none.close();
    EXPECT_EQ(readFile(cache + "none.bin"), "");
}

// Where the kernel cannot copy, the reads and writes do, with their errors.
TEST_F(FileStreams, CopyBetweenFilesReportsWhatTheWritesReport) {
    writeFile(data + "source.bin", patterned(50000));
    {
        io::FileInputStream in(data + "source.bin");
        io::FileOutputStream full("/dev/full");
        EXPECT_EQ(what([&] { io::copyStream(in, full); }), "Failed to write 10240 bytes to /dev/full");
    }
    {
        io::FileInputStream in(data + "source.bin");
        io::FileOutputStream closed(cache + "closed.bin");
        closed.close();
        EXPECT_EQ(what([&] { io::copyStream(in, closed); }), "Failed to write 10240 bytes to " + cache + "closed.bin");
    }
    // A /proc file says it is empty: it is copied by reads to its end.
    const std::string cmdline = readFile("/proc/self/cmdline");
    io::FileInputStream proc("/proc/self/cmdline");
    io::FileOutputStream out(cache + "cmdline");
    EXPECT_EQ(io::copyStream(proc, out), static_cast<int>(cmdline.size()));
    out.close();
    EXPECT_EQ(readFile(cache + "cmdline"), cmdline);
}

// A large file is one read into memory asked for in huge pages.
TEST_F(FileStreams, ReadAllOfALargeFileFromItsPosition) {
    const std::string content = patterned((9 << 20) + 3);
    writeFile(data + "large.bin", content);
    io::FileInputStream in(data + "large.bin");
    EXPECT_EQ(in.skip(5), 5);
    const std::vector<unsigned char> bytes = io::readAll(in);
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content.substr(5));
    EXPECT_EQ(in.available(), 0);
    io::FileInputStream again(data + "large.bin");
    EXPECT_TRUE(io::readAllText(again) == content);
}

}  // namespace
