/*
 * Tests decryptFile from end to end: optional decryption of the rest of a stream, then optional
 * unpacking of the first archive entry. The fixture builds its input with 7zz and openssl in a
 * temporary folder, so those tests need both programs installed. Failures are compared by message,
 * which shows the stage that refused the input: the key check, the decryption or the opening of
 * the archive.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/util/AES.h"
#include "engine/util/DecryptFile.h"
#include "engine/util/tests/CryptoTestSupport.h"
#include "testing/TempDir.h"

using crypto_test::pattern;
using crypto_test::toHex;
using testing_support::readFile;
using testing_support::writeFile;
using util::decryptFile;

namespace {

// Encrypted data files made with Debian's 7zz and openssl, in a temporary folder.
class DecryptFileTest : public ::testing::Test {
protected:
    // ASSERT_EQ works only in a function returning void, and it ends only this function, not the
    // test that called it.
    void run(const std::string& command) {
        const std::string full = "cd '" + dir_.path() + "' && " + command + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(full.c_str()), 0) << command;
    }
    // 7zz archive of the named files, encrypted whole with openssl.
    std::string encryptedArchive(const std::string& files, const std::vector<uint8_t>& key) {
        // The old archive is removed first, because "7zz a" would add to it. -ms=on packs the
        // files into one solid block.
        run("rm -f a.7z && 7zz a -t7z -ms=on a.7z " + files);
        run("openssl enc -aes-256-cbc -K " + toHex(key) + " -iv " + std::string(32, '0') +
            " -nosalt -in a.7z -out a.dat");
        return readFile(dir_.file("a.dat"));
    }
    static std::vector<uint8_t> decrypt(const std::string& bytes,
                                        const lang::optional<std::vector<uint8_t>>& key, bool unpack) {
        io::ByteArrayInputStream stream(bytes.data(), int(bytes.size()));
        return decryptFile(stream, key, unpack);
    }
    static std::string text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
    // Only lang::Exception is caught; another type would go on to the test framework and fail the
    // test there.
    static std::string messageOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const lang::Exception& e) {
            return e.what();
        }
        return "(no exception)";
    }

    testing_support::TempDir dir_;
    // 32 bytes, to match the aes-256-cbc that encryptedArchive asks of openssl.
    const std::vector<uint8_t> key_ = pattern(32, 77);
};

}  // namespace

TEST_F(DecryptFileTest, NoKeyNoUnpackGivesTheRemainingBytes) {
    const std::string bytes = "header|rest of the stream";
    io::ByteArrayInputStream stream(bytes.data(), int(bytes.size()));
    // Skips the seven characters of "header|", as if a caller had already read them.
    stream.skip(7);
    EXPECT_EQ(text(decryptFile(stream, lang::nullopt, false)), "rest of the stream");
}

TEST_F(DecryptFileTest, KeyWithoutUnpackIsThePlainDecryption) {
    const auto plain = pattern(1000, 3);
    std::vector<uint8_t> cipher;
    util::AES(key_, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7).encrypt(plain, cipher);
    EXPECT_EQ(decrypt(std::string(cipher.begin(), cipher.end()), key_, false), plain);
}

TEST_F(DecryptFileTest, EntryZeroOfAMultiEntrySolidArchive) {
    // Entry zero shares its solid block with two more files, so the result must end exactly where
    // the first one does.
    writeFile(dir_.file("first.lua"), "print('first')\n" + std::string(3000, '-'));
    writeFile(dir_.file("second.lua"), "print('second')\n");
    writeFile(dir_.file("third.lua"), std::string(500, 'x'));
    const std::string file = encryptedArchive("first.lua second.lua third.lua", key_);
    EXPECT_EQ(text(decrypt(file, key_, true)), readFile(dir_.file("first.lua")));
}

TEST_F(DecryptFileTest, FailuresAreReported) {
    writeFile(dir_.file("level.lua"), "level = {}\n");
    const std::string file = encryptedArchive("level.lua", key_);
    const std::string failed = "Failed to decrypt input data";
    // Empty input is an error here, with or without unpacking, although AES::decrypt itself
    // accepts it.
    EXPECT_EQ(messageOf([&] { decrypt("", key_, false); }), failed);
    EXPECT_EQ(messageOf([&] { decrypt("", key_, true); }), failed);
    // One byte short is no longer a multiple of 16, so it fails before any padding is looked at.
    EXPECT_EQ(messageOf([&] { decrypt(file.substr(0, file.size() - 1), key_, true); }), failed);
    // A wrong key: the padding does not check out (or, rarely, the archive does not open).
    const std::string wrong = messageOf([&] { decrypt(file, pattern(32, 78), true); });
    EXPECT_TRUE(wrong == failed || wrong.rfind("Error opening 7zip file. Error ", 0) == 0) << wrong;
    // The message comes from the AES key check and passes through decryptFile unchanged.
    EXPECT_EQ(messageOf([&] { decrypt(file, pattern(20, 1), true); }),
              "Key length (20) is not either 16, 24 or 32 octets");
}

TEST_F(DecryptFileTest, RandomPlaintextIsNotAnArchive) {
    // The random bytes are encrypted properly, so the decryption succeeds and the error can come
    // only from opening the archive.
    const auto random = pattern(4000, 5);
    std::vector<uint8_t> cipher;
    util::AES(key_, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7).encrypt(random, cipher);
    EXPECT_EQ(messageOf([&] { decrypt(std::string(cipher.begin(), cipher.end()), key_, true); }),
              "Error opening 7zip file. Error 17");
    // Unpacking a plain archive needs no key.
    writeFile(dir_.file("plain.txt"), "plain");
    run("7zz a -t7z p.7z plain.txt");
    EXPECT_EQ(text(decrypt(readFile(dir_.file("p.7z")), lang::nullopt, true)), "plain");
}
