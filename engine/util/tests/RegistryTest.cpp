/*
 * Exercises the registry, an encrypted JSON document that code reaches through scoped
 * RegistryAccessor objects. The outermost accessor loads the file, getRoot() gives the shared
 * document, and releasing an accessor, or calling commit(), saves what changed. Tests therefore
 * put accessors in inner blocks and look at the file after the block ends. Files are planted with
 * encrypt() and read back through openssl, so a save is not judged by the registry's own reader.
 * The app-data root is global to the process, so the fixture points it at a temporary folder and
 * puts it back afterwards.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/Settings.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"
#include "engine/util/AES.h"
#include "engine/util/RegistryAccessor.h"
#include "engine/util/tests/CryptoTestSupport.h"
#include "testing/TempDir.h"

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;
using util::JSON;
using util::RegistryAccessor;

namespace {

// Collects log entries for as long as it lives. The three vectors grow together, so one index
// means the same entry in each. Declare it before the accessor's block, so that it still listens
// when the release logs.
class LogCapture : public lang::log::Listener {
public:
    LogCapture() { lang::log::addListener(this); }
    ~LogCapture() override { lang::log::removeListener(this); }
    void write(const lang::log::Entry& entry) override {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(entry.message);
        // An entry may carry no function name, and building a std::string from a null pointer is
        // undefined.
        functions.push_back(entry.function ? entry.function : "");
        levels.push_back(entry.level);
    }
    // Returns a copy made under the lock, so the caller can look through it while more entries
    // arrive.
    std::vector<std::string> messages() {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
    std::mutex mutex;
    std::vector<std::string> entries;
    std::vector<std::string> functions;
    std::vector<int> levels;
};

std::vector<uint8_t> key() {
    return crypto_test::fromHex(settings::kRegistryKeyHex);
}

// Makes the bytes of a registry file for any text under the configured key. Tests use it to plant
// documents that no accessor wrote, including text that is not valid JSON.
std::string encrypt(const std::string& text) {
    util::AES aes(key(), util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_RANDOM);
    std::vector<uint8_t> out;
    aes.encrypt(std::vector<uint8_t>(text.begin(), text.end()), out);
    return std::string(out.begin(), out.end());
}

// The registry's plaintext with its padding stripped, decrypted by openssl.
std::string decryptWithOpenssl(const std::string& path) {
    // With -nopad openssl leaves the padding in place, and only the last byte is used, as the
    // count of bytes to drop. For {} the block holds 2 bytes of text and 14 of padding, so the
    // last byte is 14 and the first 2 are kept.
    std::string plain = crypto_test::runCommand("openssl enc -d -aes-256-cbc -nopad -K " +
                                                std::string(settings::kRegistryKeyHex) +
                                                " -iv 00000000000000000000000000000000 -in " + path);
    // openssl printed nothing, and calling back() on an empty string is undefined.
    if (plain.empty()) return plain;
    unsigned n = static_cast<unsigned char>(plain.back());
    // The padding is never empty: text that fills its blocks exactly gets 16 bytes more. These are
    // EXPECT checks because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 16u);
    return plain.substr(0, plain.size() - n);
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = io::getAppDataRoot();
        // The root is used as a prefix for file names, so it has to end in a slash.
        io::setAppDataRoot(dir.path() + "/");
        file = dir.file(RegistryAccessor::FILE_NAME);
    }
    // Runs after the test body's own accessors are gone, so a release at the end of a test still
    // writes into the temporary folder.
    void TearDown() override { io::setAppDataRoot(saved); }

    TempDir dir;
    std::string saved;
    std::string file;
};

TEST_F(RegistryTest, NoFileGivesAnEmptyObjectAndTheReleaseCreatesIt) {
    LogCapture log;
    {
        RegistryAccessor a;
        EXPECT_TRUE(a.getRoot().isObject());
        EXPECT_TRUE(a.getRoot().getObject().empty());
    }
    EXPECT_TRUE(log.messages().empty());
    // The two characters of {} are padded to one full block of 16 bytes. A missing file is a
    // normal first start and logs nothing.
    EXPECT_EQ(readFile(file).size(), 16u);
    EXPECT_EQ(decryptWithOpenssl(file), "{}");
    RegistryAccessor b;
    EXPECT_TRUE(b.getRoot().getObject().empty());
}

TEST_F(RegistryTest, ValuesReachTheNextAccessorThroughTheFile) {
    {
        RegistryAccessor a;
        a.getRoot()["tessel"]["installationID"] = "id-1234";
        a.getRoot()["cloud"]["token\"quoted"] = "\xC3\xA9/x";
        a.getRoot()["ads"]["conversionTracked"] = true;
    }
    // The file is the compact text under the configured key, as openssl reads it.
    EXPECT_EQ(decryptWithOpenssl(file),
              "{\"ads\":{\"conversionTracked\":true},\"cloud\":{\"token\\\"quoted\":\"\\u00E9\\/x\"},"
              "\"tessel\":{\"installationID\":\"id-1234\"}}");
    // Change the file behind the registry's back: the next outermost accessor reads it.
    writeFile(file, encrypt("{\"tessel\":{\"installationID\":\"from-file\"}}"));
    RegistryAccessor b;
    EXPECT_EQ(b.getRoot()["tessel"].getString("installationID"), "from-file");
    // The document read from the file replaces the earlier one and is not merged with it, so ads
    // is gone.
    EXPECT_FALSE(b.getRoot().hasKey("ads"));
}

TEST_F(RegistryTest, ASecondProcessReadsWhatTheFirstWrote) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            // The inner block matters: _exit runs no destructors, so the accessor must be released
            // before it for the value to be saved.
            RegistryAccessor a;
            a.getRoot()["tessel"]["installationID"] = "written-by-child";
        }
        // Ends the child at once. Returning would let it go on running the remaining tests beside
        // the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child changed only its own copy of memory, so the parent can get the value from nowhere
    // but the file.
    RegistryAccessor b;
    EXPECT_EQ(b.getRoot()["tessel"].getString("installationID"), "written-by-child");
}

TEST_F(RegistryTest, NestedAccessors) {
    RegistryAccessor outer;
    outer.getRoot()["a"] = 1;
    {
        // A second accessor on the same thread must not wait for the first, and it sees the
        // unsaved change, because both share one document.
        RegistryAccessor inner;
        EXPECT_EQ(inner.getRoot().getInt("a"), 1);
        inner.getRoot()["b"] = 2;
    }
    // The inner release has already saved both values, although the outer accessor is still alive.
    EXPECT_EQ(decryptWithOpenssl(file), "{\"a\":1,\"b\":2}");
    outer.getRoot()["c"] = 3;
}

TEST_F(RegistryTest, NestedAccessorsFinalWrite) {
    {
        RegistryAccessor outer;
        // Locals are destroyed in reverse order, so inner goes first and outer's release comes
        // last. The value must be in the file after both.
        RegistryAccessor inner;
        inner.getRoot()["x"] = 1;
    }
    EXPECT_EQ(decryptWithOpenssl(file), "{\"x\":1}");
}

TEST_F(RegistryTest, ThreadsWaitForEachOtherAndSeeTheChanges) {
    std::atomic<bool> secondEntered{false};
    std::atomic<bool> firstHolds{false};
    std::string seenBySecond;
    // Declared outside the block because it is joined after the accessor there is released.
    // Joining while it is held would wait forever, since the thread is waiting for that accessor.
    std::thread second;
    {
        RegistryAccessor a;
        a.getRoot()["first"] = "one";
        firstHolds = true;
        second = std::thread([&] {
            RegistryAccessor b;
            secondEntered = true;
            seenBySecond = b.getRoot().getString("first");
            b.getRoot()["second"] = "two";
        });
        // Gives the thread time to get in if nothing held it back. Without the pause the check
        // below could pass just because the thread had not started yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(secondEntered.load());
    }
    second.join();
    EXPECT_TRUE(secondEntered.load());
    // The plain string can be read without a lock because join() orders the thread's write before
    // it.
    EXPECT_EQ(seenBySecond, "one");
    RegistryAccessor c;
    EXPECT_EQ(c.getRoot().getString("second"), "two");
}

TEST_F(RegistryTest, UndecryptableFileIsSetAsideAndLogged) {
    LogCapture log;
    // 17 bytes are one more than a cipher block, so the file cannot be decrypted at all.
    std::string damaged(17, 'x');
    writeFile(file, damaged);
    {
        RegistryAccessor a;
        EXPECT_TRUE(a.getRoot().getObject().empty());
        a.getRoot()["fresh"] = 1;
    }
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Registry load failed because the file seems to be corrupted");
    EXPECT_EQ(log.functions[0], "RegistryAccessor");
    EXPECT_EQ(log.levels[0], lang::log::LEVEL_ERROR);
    // The damaged bytes are kept unchanged under another name before the new document takes the
    // old place.
    EXPECT_EQ(readFile(file + ".corrupt"), damaged);
    EXPECT_EQ(decryptWithOpenssl(file), "{\"fresh\":1}");
}

TEST_F(RegistryTest, TextThatIsNotJSONIsSetAsideAndItsContentNotLogged) {
    LogCapture log;
    // The closing brace is missing, so the file decrypts well and only the parser fails. The
    // message may give the reason and the line, but not the text.
    writeFile(file, encrypt("{\"secret\":\"hunter2\""));
    {
        RegistryAccessor a;
        EXPECT_TRUE(a.getRoot().getObject().empty());
    }
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Registry load failed because the file seems to be corrupted: Not all objects/arrays have been "
              "properly closed (line 1)");
    EXPECT_EQ(messages[0].find("hunter2"), std::string::npos);
    EXPECT_TRUE(std::ifstream(file + ".corrupt").good());
}

TEST_F(RegistryTest, TruncatedFileKeepsTheRestOfTheRegistry) {
    {
        RegistryAccessor a;
        a.getRoot()["tessel"]["installationID"] = "install-42";
        a.getRoot()["id"]["accountUUID"] = "6f1c2b4e-0000-4000-8000-123456789abc";
        a.getRoot()["com.example.wallet"]["coins"] = 1234;
    }
    std::string whole = readFile(file);
    // A size above 32 means at least three blocks, so cutting one leaves two or more.
    ASSERT_GT(whole.size(), 32u);
    // Cut at a block boundary, as an interrupted copy would.
    std::string cut = whole.substr(0, whole.size() - 16);
    // Each CBC block depends only on itself and the one before, so the remaining blocks still
    // decrypt, but the document stops in the middle. Only the number of messages is checked below,
    // not their text.
    writeFile(file, cut);
    LogCapture log;
    {
        RegistryAccessor b;
        EXPECT_TRUE(b.getRoot().getObject().empty());
        b.getRoot()["tessel"]["installationID"] = "new";
    }
    EXPECT_EQ(log.messages().size(), 1u);
    // The damaged file is kept beside the new one, byte for byte, and a later
    // corruption does not replace it.
    EXPECT_EQ(readFile(file + ".corrupt"), cut);
    writeFile(file, "short");
    { RegistryAccessor c; }
    EXPECT_EQ(readFile(file + ".corrupt"), cut);
    // The name .corrupt is already taken, so the second damaged file gets a number and the first
    // stays as it was.
    EXPECT_EQ(readFile(file + ".corrupt.2"), "short");
    EXPECT_EQ(decryptWithOpenssl(file), "{}");
}

TEST_F(RegistryTest, EmptyFileIsCorrupt) {
    // A file of zero bytes is not the same as no file: it is logged and set aside, where a missing
    // one starts an empty document silently.
    writeFile(file, "");
    LogCapture log;
    { RegistryAccessor a; }
    EXPECT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(readFile(file + ".corrupt"), "");
}

TEST_F(RegistryTest, ParsedValueOfAnyKindBecomesTheDocument) {
    // The root does not have to be an object, so code that expects one must check what was loaded.
    writeFile(file, encrypt("[1,2]"));
    RegistryAccessor a;
    EXPECT_TRUE(a.getRoot().isArray());
}

TEST_F(RegistryTest, UnreadableFileIsNeverOverwritten) {
    // A folder in place of the file: it exists but cannot be read.
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    writeFile(file + "/inside", "keep");
    LogCapture log;
    {
        RegistryAccessor a;
        EXPECT_TRUE(a.getRoot().getObject().empty());
        // This change has nowhere to go. Saving it would mean replacing something whose content
        // was never read.
        a.getRoot()["x"] = 1;
    }
    EXPECT_EQ(readFile(file + "/inside"), "keep");
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    // The log gives only this text. The exception from commit() in the same situation adds the
    // path and the errno in brackets.
    EXPECT_EQ(messages[0], "Registry flush skipped: the file could not be read and is kept as it is");
}

TEST_F(RegistryTest, FailedWriteIsLoggedAndTheLockReleased) {
    // The app-data folder is gone: the save cannot even begin.
    io::setAppDataRoot(dir.path() + "/missing/");
    LogCapture log;
    {
        RegistryAccessor a;
        a.getRoot()["x"] = 1;
    }
    auto messages = log.messages();
    // Loading from the missing folder counts as having no file and logs nothing, so the one entry
    // comes from the release.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Registry flush failed: Failed to open " + dir.path() +
                               "/missing/tessel.registry for writing, with errno 2 (No such file or directory)");
    EXPECT_EQ(log.functions[0], "~RegistryAccessor");
    // It takes another thread to show that the lock is free, because the same thread could enter
    // even while it was held. If it were still held, join() would hang here.
    std::thread other([] { RegistryAccessor b; });
    other.join();
}

std::string commitFailure(RegistryAccessor& a) {
    try {
        a.commit();
    } catch (const std::exception& e) {
        return e.what();
    }
    // This text equals none of the expected reasons, so a commit that wrongly succeeds fails the
    // comparison.
    return "(no exception)";
}

TEST_F(RegistryTest, CommitSavesNowAndTheReleaseDoesNotRepeatIt) {
    LogCapture log;
    {
        RegistryAccessor a;
        a.getRoot()["tessel"]["installationID"] = "committed";
        a.commit();
        // Read while the accessor is still alive, so the file can only come from the commit.
        EXPECT_EQ(decryptWithOpenssl(file), "{\"tessel\":{\"installationID\":\"committed\"}}");
        // Replaced behind the registry's back: an unchanged document is not written again.
        writeFile(file, encrypt("{\"other\":1}"));
    }
    EXPECT_EQ(decryptWithOpenssl(file), "{\"other\":1}");
    {
        // The file was replaced since the last save, so this accessor loads it again. That is why
        // other appears beside n in the final text.
        RegistryAccessor b;
        b.getRoot()["n"] = 1;
        b.commit();
        b.getRoot()["n"] = 2;  // changed after the commit: the release writes it
    }
    EXPECT_EQ(decryptWithOpenssl(file), "{\"n\":2,\"other\":1}");
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(RegistryTest, CommitThrowsTheReason) {
    LogCapture log;
    io::setAppDataRoot(dir.path() + "/missing/");
    {
        RegistryAccessor a;
        a.getRoot()["x"] = 1;
        // The failed commit is reported by its exception alone. The accessor must remember that,
        // or its release would log the same failure again.
        EXPECT_EQ(commitFailure(a), "Failed to open " + dir.path() +
                                        "/missing/tessel.registry for writing, with errno 2 (No such file or "
                                        "directory)");
    }
    // The caller heard of it; the release does not log it again.
    EXPECT_TRUE(log.messages().empty());

    // A folder in the file's place: the file cannot be read, so it is kept and nothing is saved.
    io::setAppDataRoot(dir.path() + "/");
    ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    {
        RegistryAccessor a;
        a.getRoot()["x"] = 1;
        EXPECT_EQ(commitFailure(a), "Registry flush skipped: the file could not be read and is kept as it is "
                                    "(Failed to open " +
                                        file + " with errno 21 (Is a directory))");
    }
    EXPECT_TRUE(log.messages().empty());
    struct stat st;
    // The path must still be a folder, so neither the commit nor the release put a file in its
    // place.
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// What identifies the file on disk: a rewrite shows as another inode or time.
std::string stampOf(const std::string& path) {
    // The inode changes when a new file is renamed into place and the time when the old one is
    // rewritten, so either kind of save shows. The size would not help, as the test below swaps
    // one character for another.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

TEST_F(RegistryTest, AReleaseThatChangedNothingLeavesTheFileAlone) {
    {
        RegistryAccessor a;
        a.getRoot()["cloud"]["x"] = "1";
    }
    const std::string written = stampOf(file);
    {
        RegistryAccessor reader(RegistryAccessor::READ_ONLY);
        EXPECT_EQ(reader.getRoot()["cloud"].getString("x"), "1");
    }
    {
        RegistryAccessor same;
        // Assigning an equal value must not count as a change, so what matters is what the
        // document holds and not whether it was touched.
        same.getRoot()["cloud"]["x"] = "1";  // the value it had
        // Its release comes before that of same, and it must not write either.
        RegistryAccessor nested;
    }
    EXPECT_EQ(stampOf(file), written);
    {
        RegistryAccessor changed;
        changed.getRoot()["cloud"]["x"] = "2";
    }
    EXPECT_NE(stampOf(file), written);
    EXPECT_EQ(decryptWithOpenssl(file), "{\"cloud\":{\"x\":\"2\"}}");
}

TEST_F(RegistryTest, AFileReplacedWithTheSameSizeIsReadAgain) {
    {
        RegistryAccessor a;
        a.getRoot()["v"] = "aaaa";
    }
    { RegistryAccessor warm(RegistryAccessor::READ_ONLY); }
    // Another process's atomic save: a new inode of the same size.
    writeFile(file + ".other", encrypt("{\"v\":\"bbbb\"}"));
    // The rename puts a complete file in place in one step. Both texts have 12 characters and fill
    // one block, so the size cannot reveal the swap, and relying on it would return the old aaaa.
    ASSERT_EQ(rename((file + ".other").c_str(), file.c_str()), 0);
    RegistryAccessor b(RegistryAccessor::READ_ONLY);
    EXPECT_EQ(b.getRoot().getString("v"), "bbbb");
}

TEST_F(RegistryTest, AChangeWhoseSaveFailedIsWrittenByTheNextRelease) {
    const std::string folder = dir.path() + "/later";
    // The folder does not exist yet, so the first save has to fail. It is made further down.
    io::setAppDataRoot(folder + "/");
    LogCapture log;
    {
        RegistryAccessor a;
        a.getRoot()["kept"] = "yes";
    }
    ASSERT_EQ(log.messages().size(), 1u);  // the failed flush
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    { RegistryAccessor reader(RegistryAccessor::READ_ONLY); }
    // The pending change outlives the accessor that made it, and here the release of a read-only
    // accessor is enough to write it.
    EXPECT_EQ(decryptWithOpenssl(folder + "/" + RegistryAccessor::FILE_NAME), "{\"kept\":\"yes\"}");
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(RegistryTest, ADeletedFileIsNotBroughtBackFromMemory) {
    {
        RegistryAccessor a;
        a.getRoot()["old"] = 1;
    }
    // Unlike a change whose save failed, this one had reached the disk, so deleting the file means
    // that it is gone and the next accessor starts empty.
    ASSERT_EQ(unlink(file.c_str()), 0);
    RegistryAccessor b;
    EXPECT_TRUE(b.getRoot().getObject().empty());
}

TEST_F(RegistryTest, EachSaveWritesItsOwnDocumentWhole) {
    // Saves share their buffers: a smaller document after a larger one must
    // leave nothing of the larger in the file.
    {
        RegistryAccessor a;
        a.getRoot()["big"] = std::string(200000, 'b');
        a.getRoot()["small"] = "s";
    }
    // The 22 characters are the rest of the text: 8 up to the opening quote of the long value, 1
    // for its closing quote and 13 from the comma to the final brace.
    EXPECT_EQ(decryptWithOpenssl(file).size(), 200000u + 22u);
    {
        RegistryAccessor a;
        a.getRoot().getObject().erase("big");
    }
    // Only 13 characters remain of more than 200000, so anything left in a shared buffer would
    // show here after the text.
    EXPECT_EQ(decryptWithOpenssl(file), "{\"small\":\"s\"}");
    {
        RegistryAccessor a;
        a.getRoot()["small"] = "t";
        // Saves twice through one accessor, first by the commit and then by the release. The file
        // must hold only the later value, u.
        a.commit();
        a.getRoot()["small"] = "u";
    }
    EXPECT_EQ(decryptWithOpenssl(file), "{\"small\":\"u\"}");
}

}  // namespace
