/*
 * Checks the folder in which state is kept as one JSON file per name. Values are written and read
 * back through a real temporary directory, and the tests then look at the disk itself:
 * permissions, the ".tmp" file a write goes through, and the ".corrupt" file an unreadable one is
 * moved to.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/LogCapture.h"
#include "testing/TempDir.h"
#include "testing/cloud/StateFolder.h"

using localcloud::StateFolder;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

mode_t modeOf(const std::string& path) {
    // lstat looks at a link itself and not at its target. The mask drops the file type bits, so a
    // regular file's 0100600 becomes 0600.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Also true for a link whose target is gone, which stat() would report as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(StateFolder, WritesPrivatelyAndReadsBack) {
    TempDir dir;
    StateFolder folder(dir.file("state"));
    // The constructor creates the folder, open to its owner alone.
    EXPECT_EQ(modeOf(dir.file("state")), 0700u);
    nlohmann::json value = {{"a", 1}, {"text", "\xc3\xa9"}};
    folder.write("svc", value);
    EXPECT_EQ(folder.read("svc"), value);
    EXPECT_EQ(modeOf(folder.path("svc")), 0600u);
    EXPECT_FALSE(exists(folder.path("svc") + ".tmp"));
    folder.write("svc", {{"a", 2}});
    EXPECT_EQ(folder.read("svc")["a"], 2);
    EXPECT_TRUE(folder.read("missing").is_null());
}

TEST(StateFolder, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
    TempDir dir;
    StateFolder folder(dir.path());
    writeFile(dir.file("victim"), "keep me");
    // The link sits where the write puts its temporary file. Opening that name without removing
    // the link first would overwrite the victim.
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), (folder.path("svc") + ".tmp").c_str()), 0);
    folder.write("svc", {{"a", 1}});
    EXPECT_EQ(readFile(dir.file("victim")), "keep me");
    EXPECT_EQ(folder.read("svc")["a"], 1);
    EXPECT_FALSE(exists(folder.path("svc") + ".tmp"));
    // A stale temporary file of an earlier crash is replaced too.
    writeFile(folder.path("svc") + ".tmp", "half a sav");
    folder.write("svc", {{"a", 2}});
    EXPECT_EQ(folder.read("svc")["a"], 2);
}

TEST(StateFolder, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    StateFolder folder(dir.path());
    folder.write("svc", {{"a", 1}});
    // Something that cannot be removed sits at the temporary name.
    ASSERT_EQ(::mkdir((folder.path("svc") + ".tmp").c_str(), 0700), 0);
    // A directory with a file in it cannot be removed by unlink or rmdir, so the write has to fail
    // before it touches the old file.
    writeFile(folder.path("svc") + ".tmp/inside", "x");
    EXPECT_THROW(folder.write("svc", {{"a", 2}}), std::runtime_error);
    EXPECT_EQ(folder.read("svc")["a"], 1);
}

TEST(StateFolder, AFileThatDoesNotParseIsSetAsideAndLoggedWithoutItsContent) {
    TempDir dir;
    StateFolder folder(dir.path());
    testing_support::LogCapture log;
    // Cut off in the middle of "true", so it does not parse. The key is a marker to search the log
    // for.
    const std::string bad = "{\"secret-token\": tru";
    writeFile(folder.path("svc"), bad);
    writeFile(folder.path("svc") + ".corrupt", "an older one");
    EXPECT_TRUE(folder.read("svc").is_null());
    EXPECT_FALSE(exists(folder.path("svc")));
    // The newly found bad file replaces the older ".corrupt" one, with its bytes unchanged.
    EXPECT_EQ(readFile(folder.path("svc") + ".corrupt"), bad);
    EXPECT_TRUE(log.contains("set aside as"));
    EXPECT_FALSE(log.contains("secret-token"));
    // Empty counts as corrupt as well.
    writeFile(folder.path("empty"), "");
    EXPECT_TRUE(folder.read("empty").is_null());
    EXPECT_TRUE(exists(folder.path("empty") + ".corrupt"));
}

TEST(StateFolder, AFolderThatIsAFileIsRefused) {
    TempDir dir;
    writeFile(dir.file("plain"), "x");
    EXPECT_THROW(StateFolder(dir.file("plain")), std::runtime_error);
    // The parent folders do not exist either, and the constructor throws instead of creating the
    // whole path.
    EXPECT_THROW(StateFolder(dir.file("no/such/parent")), std::runtime_error);
}
