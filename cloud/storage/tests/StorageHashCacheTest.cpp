// The storage hash cache: one encrypted local-storage file per account.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "cloud/core/LocalStorage.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/storage/StorageImpl.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Ptr.h"
#include "engine/util/JSON.h"
#include "testing/TempDir.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using qcs::StorageImpl;
using testing_support::readFile;

// Exercises the hash cache through StorageImpl's getHashFileName, saveHash and loadHash, and reads
// the stored JSON back through LocalStorage. An Account supplies the id from which fileNameFor
// gets the file name, and the fixture provides the app data folder that name lies in. A save
// merges one key into what the file holds at that moment, and a look-up answers from the file's
// present state. The tests hold both to this when the content is unusable, when threads compete,
// when something else changes the file and when a write fails.
class Account : public localcloud::TestIdentity {
public:
    // The address and the token are fillers: these tests use the account for its id and make no
    // request.
    explicit Account(std::string id)
        : TestIdentity("http://127.0.0.1:1", "app", [] { return std::string("t"); }), m_id(std::move(id)) {}
    std::string getAccountId() override { return m_id; }

private:
    std::string m_id;
};

std::string fileNameFor(const std::string& accountId) {
    lang::Ptr<Account> account(new Account(accountId));
    return StorageImpl::getHashFileName(account.get());
}

// Gives the text as LocalStorage decodes it, whereas readFile gives the bytes as they lie on disk.
std::string contentOf(const std::string& file) {
    return qcs::LocalStorage(file).getContent();
}

class StorageHashCache : public ::testing::Test {
protected:
    cloud_test::AppDataFolder dir;
    // A bare name, as saveHash and loadHash take it; dir.file(file) is the path on disk.
    const std::string file = fileNameFor("acc1");
};

TEST_F(StorageHashCache, TheFileIsNamedAfterTheAccountAndNeverLeavesTheFolder) {
    EXPECT_EQ(fileNameFor("acc1"), "halvern_storage_hashes_acc1");
    EXPECT_EQ(fileNameFor("4f1c-99"), "halvern_storage_hashes_4f1c-99");
    EXPECT_EQ(fileNameFor(""), "halvern_storage_hashes_");
    // Dots and slashes become an underscore and two hex digits ('.' is _2E, '/' is _2F), so no
    // path separator is left in the name.
    EXPECT_EQ(fileNameFor("../../etc/x"), "halvern_storage_hashes__2E_2E_2F_2E_2E_2Fetc_2Fx");
    // The underscore is escaped as well, since it starts an escape: otherwise the ids "a/b" and
    // "a_2Fb" would share one file.
    EXPECT_EQ(fileNameFor("a_b"), "halvern_storage_hashes_a_5Fb");
    EXPECT_NE(fileNameFor("a_5Fb"), fileNameFor("a_b"));
    // The length 3 keeps the NUL and the 'b' in the id; a plain literal would end at "a".
    EXPECT_EQ(fileNameFor(std::string("a\0b", 3)), "halvern_storage_hashes_a_00b");

    StorageImpl::saveHash(fileNameFor("../escape"), "k", "h");
    EXPECT_FALSE(io::fileExists(dir.file("../escape")));
    EXPECT_EQ(StorageImpl::loadHash(fileNameFor("../escape"), "k"), "h");
}

TEST_F(StorageHashCache, NoFileYetThenOneHashThenAReplacement) {
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "");
    // A look-up of an absent file must not create it.
    EXPECT_FALSE(io::fileExists(dir.file(file)));
    StorageImpl::saveHash(file, "k", "h1");
    EXPECT_EQ(contentOf(file), R"({"hashes":{"k":"h1"}})");
    // A second key lies in the file while "k" is replaced, to show that a save leaves its
    // neighbours alone.
    StorageImpl::saveHash(file, "other", "o1");
    StorageImpl::saveHash(file, "k", "h2");
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "h2");
    EXPECT_EQ(StorageImpl::loadHash(file, "other"), "o1");
    EXPECT_EQ(StorageImpl::loadHash(file, "missing"), "");
}

TEST_F(StorageHashCache, OtherMembersOfTheFileAreKept) {
    { qcs::LocalStorage(file).setContent(R"({"other":1})"); }
    StorageImpl::saveHash(file, "k", "h");
    // "hashes" stands before "other" though it was added later, so this exact comparison depends
    // on the order in which the members are written.
    EXPECT_EQ(contentOf(file), R"({"hashes":{"k":"h"},"other":1})");
    { qcs::LocalStorage(file).setContent(R"({"hashes":5,"other":1})"); }
    // A "hashes" member that is no object reads as no hash at all; the next save puts an object in
    // its place and still keeps "other".
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "");
    StorageImpl::saveHash(file, "k", "h");
    EXPECT_EQ(contentOf(file), R"({"hashes":{"k":"h"},"other":1})");
}

TEST_F(StorageHashCache, AFileThatIsNotAJsonObjectIsSetAsideAndBegunAnew) {
    // The last two are valid JSON, but their top level is an array and a string, which cannot hold
    // a "hashes" member.
    for (const char* content : {"not json", "[1,2]", "\"text\""}) {
        SCOPED_TRACE(content);
        { qcs::LocalStorage(file).setContent(content); }
        // Taken as raw bytes, so the checks below cover the stored form and not just the decoded
        // text.
        const std::string before = readFile(dir.file(file));
        EXPECT_EQ(StorageImpl::loadHash(file, "k"), "");
        EXPECT_EQ(readFile(dir.file(file)), before) << "a look-up writes nothing";
        StorageImpl::saveHash(file, "k", "h");
        EXPECT_EQ(StorageImpl::loadHash(file, "k"), "h");
        // Each pass leaves its own content here, replacing the copy set aside by the pass before.
        EXPECT_EQ(readFile(dir.file(file + ".corrupt")), before);
    }
}

TEST_F(StorageHashCache, AFileCutShortReadsAsEmptyAndIsRewritten) {
    // Written past LocalStorage, so these 17 bytes are not something it stored.
    testing_support::writeFile(dir.file(file), std::string(17, 'x'));
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "");
    StorageImpl::saveHash(file, "k", "h");
    EXPECT_EQ(contentOf(file), R"({"hashes":{"k":"h"}})");
}

TEST_F(StorageHashCache, AFolderInThePlaceOfTheFileFailsNothing) {
    // With a directory under that name the save cannot store anything; it must return without an
    // exception and leave the directory in place.
    io::createDirectory(dir.file(file), false);
    StorageImpl::saveHash(file, "k", "h");
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "");
    EXPECT_TRUE(io::isDirectory(dir.file(file)));
}

TEST_F(StorageHashCache, AccountsDoNotSeeEachOthersHashes) {
    StorageImpl::saveHash(fileNameFor("a"), "k", "ha");
    StorageImpl::saveHash(fileNameFor("b"), "k", "hb");
    EXPECT_EQ(StorageImpl::loadHash(fileNameFor("a"), "k"), "ha");
    EXPECT_EQ(StorageImpl::loadHash(fileNameFor("b"), "k"), "hb");
    EXPECT_EQ(StorageImpl::loadHash(fileNameFor("c"), "k"), "");
}

TEST_F(StorageHashCache, ConcurrentWritersOfOneFileLoseNoKey) {
    std::vector<std::thread> writers;
    // Eight threads save ten keys each, k0_0 to k7_9, with no key used twice. Each save rewrites
    // the one document, so two that overlapped unguarded would drop a key and the count would fall
    // below 80.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i)
                StorageImpl::saveHash(file, "k" + std::to_string(t) + "_" + std::to_string(i), "h" + std::to_string(i));
        });
    // Joined before the file is read; destroying a thread that is still joinable would also end
    // the process.
    for (auto& w : writers) w.join();
    util::JSON document;
    document.parse(contentOf(file));
    EXPECT_EQ(document.getObject("hashes").size(), 80u);
}

// The inode changes when a file is replaced by another, the modification time when it is written
// in place, so equal stamps mean that neither was seen.
std::string stampOf(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

TEST_F(StorageHashCache, TheHashTheFileHoldsAlreadyIsNotWrittenAgain) {
    StorageImpl::saveHash(file, "k", "h1");
    const std::string written = stampOf(dir.file(file));
    StorageImpl::saveHash(file, "k", "h1");
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "h1");
    EXPECT_EQ(stampOf(dir.file(file)), written);
    StorageImpl::saveHash(file, "k", "h2");
    EXPECT_NE(stampOf(dir.file(file)), written);
    EXPECT_EQ(contentOf(file), R"({"hashes":{"k":"h2"}})");
}

TEST_F(StorageHashCache, AFileWrittenByAnotherHandIsReadAgain) {
    StorageImpl::saveHash(file, "k", "h1");
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "h1");
    { qcs::LocalStorage(file).setContent(R"({"hashes":{"k":"h9"}})"); }
    // The hash looked up a moment ago must not hide the new content.
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "h9");
    // Another process's copy: a new inode whatever its size.
    const std::string path = dir.file(file);
    ASSERT_EQ(rename(path.c_str(), (path + ".moved").c_str()), 0);
    // With the file moved away there is no hash, whatever was read from it before.
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "");
    ASSERT_EQ(rename((path + ".moved").c_str(), path.c_str()), 0);
    // The save has to start from the file that came back: its "k" is h9, not the h1 this test
    // saved first.
    StorageImpl::saveHash(file, "other", "o");
    EXPECT_EQ(contentOf(file), R"({"hashes":{"k":"h9","other":"o"}})");
}

// Files of this process may grow to `bytes` while it lives; a write past
// that fails (EFBIG), also for root.
class FileSizeLimit {
public:
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error instead.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Starts from the old limits so that the hard limit stays as it was. The soft limit can
        // then be raised again without privileges.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first: with the handler restored before it, an oversized write in
    // between could end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int);
};

TEST_F(StorageHashCache, AWriteThatFailsRemembersNothingOfIt) {
    StorageImpl::saveHash(file, "k", "h1");
    {
        // The small file written above fits in 256 bytes, a value of 1000 characters does not.
        FileSizeLimit limit(256);
        // One failed save replaces a known key and the next adds a new one; neither may show up in
        // later look-ups.
        StorageImpl::saveHash(file, "k", std::string(1000, 'x'));
        StorageImpl::saveHash(file, "new", std::string(1000, 'y'));
    }
    // What the file holds, not what the failed writes would have made it.
    EXPECT_EQ(StorageImpl::loadHash(file, "k"), "h1");
    EXPECT_EQ(StorageImpl::loadHash(file, "new"), "");
    StorageImpl::saveHash(file, "other", "o");
    EXPECT_EQ(contentOf(file), R"({"hashes":{"k":"h1","other":"o"}})");
}

}  // namespace
