/*
 * Checks the encrypted file behind LocalStorage, which loads its content in the constructor and
 * saves it in the destructor, and only if content was set. Tests therefore use temporaries or
 * inner blocks to force the save before they look at the file. They look in two ways: at the raw
 * bytes, partly through an independent OpenSSL decryption, and through a second LocalStorage of
 * the same name. The fixture supplies the folder in which the names become files.
 */
#include <csignal>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/LocalStorage.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/Settings.h"
#include "engine/io/FileSystem.h"
#include "testing/ChildUsage.h"
#include "testing/TempDir.h"

namespace {

using qcs::LocalStorage;
using testing_support::readFile;
using testing_support::writeFile;

// AES-256-CBC with a zero IV and no padding, by OpenSSL: the independent reader.
std::string decryptRaw(const std::string& cipher) {
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // AES-256 reads 32 bytes from the key pointer, so the setting must be at least that long.
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(settings::kLocalStorageKey), iv);
    // Keeps the padding in the result, because the size test inspects the last byte itself.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // OpenSSL may write up to one block more than it was given, hence the 16 spare bytes; the
    // resize below cuts the text to what was written.
    std::string plain(cipher.size() + 16, '\0');
    int n = 0, tail = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    plain.resize(n + tail);
    return plain;
}

class LocalStorageTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.file(name); }

    cloud_test::AppDataFolder dir;
};

TEST_F(LocalStorageTest, NewNameIsEmptyAndCreatesNoFileUnlessSet) {
    { EXPECT_EQ(LocalStorage("fresh").getContent(), ""); }
    // The object above was destroyed without a setContent, so nothing was saved.
    EXPECT_FALSE(io::fileExists(path("fresh")));
    { LocalStorage("empty").setContent(""); }
    // Empty content is saved as a file of 0 bytes, without the padding block that other contents
    // get.
    EXPECT_EQ(readFile(path("empty")), "");
    EXPECT_EQ(LocalStorage("empty").getContent(), "");
}

TEST_F(LocalStorageTest, SizesAroundTheBlock) {
    // The file is the content filled up to the next multiple of 16, with at least one byte of
    // padding: 15 gives 16 with a pad count of 1, 16 gives 32 with a count of 16, and 1000 gives
    // 1008 with a count of 8.
    struct Case {
        size_t content, file;
    } cases[] = {{1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}, {1000, 1008}};
    for (const Case& c : cases) {
        std::string content(c.content, '\0');
        // A cycle of 26 letters does not line up with blocks of 16, so neighbouring blocks differ
        // and a swapped or repeated one would show.
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + i % 26);
        const std::string name = "s" + std::to_string(c.content);
        { LocalStorage(name).setContent(content); }
        const std::string file = readFile(path(name));
        EXPECT_EQ(file.size(), c.file) << c.content;
        // AES-256-CBC under the build's key, the last byte the pad count.
        const std::string plain = decryptRaw(file);
        ASSERT_EQ(plain.size(), c.file);
        EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(plain.back())), c.file - c.content);
        EXPECT_EQ(plain.substr(0, c.content), content);
        EXPECT_EQ(LocalStorage(name).getContent(), content) << c.content;
    }
}

TEST_F(LocalStorageTest, ContentKeepsEveryByte) {
    // The length is given because the text contains a NUL, at which a plain literal would end. The
    // 16 bytes fill a block exactly and end in 0x10, which looks like a pad count of 16 but is
    // content and must come back.
    const std::string bytes("{\"hashes\":{}}\0\xFF\x10", 16);
    { LocalStorage("bytes").setContent(bytes); }
    EXPECT_EQ(LocalStorage("bytes").getContent(), bytes);
}

TEST_F(LocalStorageTest, FileThatDoesNotDecryptLoadsEmptyAndStaysUntilSet) {
    // Neither 17 nor 15 is a multiple of the 16-byte block, so these files cannot be whole
    // ciphertext.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"seventeen", std::string(17, 'x')},
        {"fifteen", std::string(15, 'x')},
    };
    for (const Case& c : cases) {
        writeFile(path(c.name), c.bytes);
        { EXPECT_EQ(LocalStorage(c.name).getContent(), "") << c.name; }
        // Loading and destroying without a set must not overwrite the file, even though its
        // content was read as empty.
        EXPECT_EQ(readFile(path(c.name)), c.bytes) << c.name;
        { LocalStorage(c.name).setContent("new"); }
        EXPECT_EQ(LocalStorage(c.name).getContent(), "new");
    }
}

TEST_F(LocalStorageTest, LastDestroyedWins) {
    {
        // Both load before either saves. Each writes its own content as a whole, so the later save
        // replaces the earlier one and nothing is merged.
        LocalStorage first("shared");
        LocalStorage second("shared");
        second.setContent("second");
        first.setContent("first");
        // second is destroyed first, then first.
    }
    EXPECT_EQ(LocalStorage("shared").getContent(), "first");
}

TEST_F(LocalStorageTest, FilesArePrivate) {
    { LocalStorage("private").setContent("token cache"); }
    struct stat info {};
    ASSERT_EQ(stat(path("private").c_str(), &info), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LocalStorageTest, UnreadableFileFailsTheConstructor) {
    // A folder under the storage's name exists but cannot be read as a file. That throws, unlike a
    // missing file or one that does not decrypt, which both load as empty.
    io::createDirectory(path("folder"), false);
    try {
        LocalStorage storage("folder");
        FAIL() << "made";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_STREQ(e.what(), "LocalStorageImpl: file could not be loaded.");
        EXPECT_EQ(e.getErrorCode(), -1);
    }
}

// A failed save reaches no caller and leaves the old file whole: the disk
// is "full" in a child whose file size limit is below the new content.
TEST_F(LocalStorageTest, FailedSaveIsDroppedAndTheOldFileKept) {
    { LocalStorage("cache").setContent("old"); }
    const std::string before = readFile(path("cache"));
    // Needs a process of its own, because the size limit and the signal setting apply to the whole
    // process and would disturb later tests.
    const testing_support::ChildUsage child = testing_support::runInChild([](std::string& message) {
        // By default this signal ends the process when a write passes the limit; ignored, the
        // write fails with an error that the storage has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // 64 bytes leave room for the old 16-byte file but not for the 4096 bytes of new content.
        rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        try {
            // The save happens at the end of this block, when the object is destroyed. Result 0
            // therefore means that the failure stayed silent, 1 that an exception came out, and 2
            // that the limit could not be set.
            LocalStorage storage("cache");
            storage.setContent(std::string(4096, 'n'));
        } catch (const std::exception& e) {
            message = e.what();
            return 1;
        }
        return 0;
    });
    ASSERT_TRUE(child.exited) << child.message;
    EXPECT_EQ(child.result, 0) << child.message;
    EXPECT_EQ(readFile(path("cache")), before);
    EXPECT_EQ(LocalStorage("cache").getContent(), "old");

    // No parent folder at all.
    { LocalStorage("missing/cache").setContent("x"); }
    // The missing folder is not created for the save, and the failed save again throws nothing.
    EXPECT_FALSE(io::fileExists(path("missing")));
}

}  // namespace
