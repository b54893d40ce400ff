/*
 * Tests the AES class against published vectors, the openssl command line and its own second
 * engine. The parameterized tests run once per engine and switch the process-wide choice in
 * AESBackend, which the fixture restores. The plain tests use whichever engine is active and cover
 * padding, bad lengths, key checks and reuse of one object. Several of them decrypt with a second,
 * unpadded cipher under the same key, which makes the pad bytes visible.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include "engine/lang/Exception.h"
#include "engine/util/AES.h"
#include "engine/util/AESBackend.h"
#include "engine/util/tests/CryptoTestSupport.h"
#include "testing/TempDir.h"

using crypto_test::bytes;
using crypto_test::fromHex;
using crypto_test::pattern;
using crypto_test::toHex;
using util::AES;
using util::AESBackend;

namespace {

// Runs every test once per engine (tables, and AES-NI where the CPU has it)
// and puts the engine in use back afterwards.
class AESEngineTest : public ::testing::TestWithParam<AESBackend::Kind> {
protected:
    // The old engine is saved before select() can fail, because TearDown also runs after a skip
    // and would otherwise restore the default in saved_.
    void SetUp() override {
        saved_ = AESBackend::active();
        if (!AESBackend::select(GetParam())) GTEST_SKIP() << "AES-NI not available on this CPU";
    }
    void TearDown() override { AESBackend::select(saved_); }
    AESBackend::Kind saved_ = AESBackend::TABLES;
};

// Builds a new cipher for each call, so nothing left from an earlier call can affect the result.
std::vector<uint8_t> encrypt(const std::vector<uint8_t>& key, AES::PadMode mode,
                             const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    AES(key, AES::KEY_LENGTH_AUTO, mode).encrypt(in, out);
    return out;
}

// Both fields are hex. With KEY_LENGTH_AUTO the length of the key alone picks the variant: 32, 48
// or 64 digits for 16, 24 or 32 bytes.
struct FipsVector {
    const char* key;
    const char* cipher;
};

// FIPS-197 Appendix C: plaintext 00112233445566778899aabbccddeeff.
const FipsVector kFips[] = {
    {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
};

}  // namespace

TEST_P(AESEngineTest, Fips197AppendixCVectors) {
    const auto plain = fromHex("00112233445566778899aabbccddeeff");
    for (const auto& v : kFips) {
        SCOPED_TRACE(v.key);
        // Without padding one block in gives one block out; PKCS#7 would append a second block and
        // the comparison with the vector would fail.
        AES aes(fromHex(v.key), AES::KEY_LENGTH_AUTO, AES::PAD_MODE_NOPAD);
        std::vector<uint8_t> c, p;
        aes.encrypt(plain, c);
        EXPECT_EQ(toHex(c), v.cipher);
        ASSERT_TRUE(aes.decrypt(c, p));
        EXPECT_EQ(p, plain);
    }
}

TEST_P(AESEngineTest, CbcMatchesOpensslForEveryKeySize) {
    testing_support::TempDir dir;
    // openssl takes the IV as hex, so 32 digits make the 16 bytes of one block.
    const std::string iv(32, '0');
    for (int keyBytes : {16, 24, 32}) {
        const auto key = pattern(keyBytes, 7 + keyBytes);
        const std::string cipherName = "aes-" + std::to_string(keyBytes * 8) + "-cbc";
        // The lengths sit on and around block boundaries. 16 and 32 gain a whole pad block, 129 is
        // eight blocks and one byte, and 4101 is 256 blocks and five bytes.
        for (size_t len : {1, 15, 16, 17, 31, 32, 129, 1000, 4101}) {
            SCOPED_TRACE(cipherName + " length " + std::to_string(len));
            const auto plain = pattern(len, uint32_t(len));
            testing_support::writeFile(dir.file("plain"), std::string(plain.begin(), plain.end()));
            const std::string expected =
                crypto_test::runCommand("openssl enc -" + cipherName + " -K " + toHex(key) + " -iv " + iv +
                                        " -nosalt -in " + dir.file("plain"));
            const auto ours = encrypt(key, AES::PAD_MODE_PKCS7, plain);
            EXPECT_EQ(std::string(ours.begin(), ours.end()), expected);

            std::vector<uint8_t> back;
            // Decrypts the output of openssl rather than ours, so an error shared by both of our
            // directions cannot cancel out.
            ASSERT_TRUE(AES(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_PKCS7)
                            .decrypt(std::vector<uint8_t>(expected.begin(), expected.end()), back));
            EXPECT_EQ(back, plain);
        }
    }
}

TEST_P(AESEngineTest, EnginesAgreeOnLongBuffers) {
    // Long enough for the eight-block path of AES-NI and its tail.
    const auto key = pattern(32, 3);
    // 597 bytes are padded to 608, which is 38 blocks: four groups of eight and a tail of six.
    const auto plain = pattern(16 * 37 + 5, 4);
    const auto c = encrypt(key, AES::PAD_MODE_PKCS7, plain);
    const AESBackend::Kind now = AESBackend::active();
    AESBackend::select(AESBackend::TABLES);
    const auto reference = encrypt(key, AES::PAD_MODE_PKCS7, plain);
    std::vector<uint8_t> back;
    // The engine under test is put back before the checks, so that the decryption below runs on it
    // and reads what the table engine wrote.
    AESBackend::select(now);
    EXPECT_EQ(c, reference);
    ASSERT_TRUE(AES(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_PKCS7).decrypt(reference, back));
    EXPECT_EQ(back, plain);
}

INSTANTIATE_TEST_SUITE_P(Engines, AESEngineTest, ::testing::Values(AESBackend::TABLES, AESBackend::AESNI),
                         [](const auto& info) {
                             // Test name suffixes may hold only letters, digits and underscores,
                             // hence no hyphen in AESNI.
                             return info.param == AESBackend::TABLES ? "Tables" : "AESNI";
                         });

// Empty input is a special case in both directions: encrypt adds no pad block, decrypt reports
// success, and neither clears the output vector.
TEST(AESTest, EmptyInputLeavesOutputAlone) {
    AES aes(pattern(32), AES::KEY_LENGTH_AUTO, AES::PAD_MODE_PKCS7);
    std::vector<uint8_t> out = bytes("kept");
    aes.encrypt({}, out);
    EXPECT_EQ(out, bytes("kept"));
    EXPECT_TRUE(aes.decrypt({}, out));
    EXPECT_EQ(out, bytes("kept"));
}

TEST(AESTest, Pkcs7PaddingBlocks) {
    const auto key = pattern(32);
    // Same key but no unpadding, so decrypting with it shows the pad bytes themselves.
    AES raw(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_NOPAD);
    std::vector<uint8_t> plain;

    auto c15 = encrypt(key, AES::PAD_MODE_PKCS7, pattern(15));
    ASSERT_EQ(c15.size(), 16u);
    ASSERT_TRUE(raw.decrypt(c15, plain));
    EXPECT_EQ(plain.back(), 0x01);

    // Input that already fills its block gets a full block of 16s, as otherwise its last data byte
    // could be taken for a pad count.
    auto c16 = encrypt(key, AES::PAD_MODE_PKCS7, pattern(16));
    ASSERT_EQ(c16.size(), 32u);
    ASSERT_TRUE(raw.decrypt(c16, plain));
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 16, plain.end()), std::vector<uint8_t>(16, 0x10));
}

TEST(AESTest, RandomPaddingKeepsCountLastAndDecrypts) {
    const auto key = pattern(32);
    const auto text = pattern(37);
    AES raw(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_NOPAD);
    AES random(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_RANDOM);
    std::srand(12345);
    bool differed = false;
    std::vector<uint8_t> first;
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> c, plain, back;
        random.encrypt(text, c);
        // 37 bytes of text need 11 of padding to reach 48: ten random bytes at 37 to 46, then the
        // count 11 at 47.
        ASSERT_EQ(c.size(), 48u);
        ASSERT_TRUE(raw.decrypt(c, plain));
        EXPECT_EQ(plain.back(), 11);
        for (size_t k = 37; k < 47; ++k) EXPECT_LT(plain[k], 255);
        ASSERT_TRUE(random.decrypt(c, back));
        EXPECT_EQ(back, text);
        if (i == 0)
            first = c;
        else if (c != first)
            differed = true;
    }
    // One different ciphertext among the seven later ones is enough; asking for all to differ
    // could fail on a chance repeat.
    EXPECT_TRUE(differed);
    // The same text with PKCS#7 always gives the same bytes.
    EXPECT_EQ(encrypt(key, AES::PAD_MODE_PKCS7, text), encrypt(key, AES::PAD_MODE_PKCS7, text));
}

// Decrypts a chosen last plaintext block through a PKCS#7 or random cipher.
bool decryptWithLastBlock(AES::PadMode mode, const std::vector<uint8_t>& lastBlock,
                          std::vector<uint8_t>& out) {
    const auto key = pattern(32, 9);
    // One ordinary block goes first, so the plaintext is 32 bytes and a full pad block still
    // leaves 16 bytes of data.
    std::vector<uint8_t> plain = pattern(16, 10);
    plain.insert(plain.end(), lastBlock.begin(), lastBlock.end());
    std::vector<uint8_t> c;
    // Encrypting without padding keeps the chosen last block as it is, including endings that a
    // padding mode would not produce.
    AES(key, AES::KEY_LENGTH_AUTO, AES::PAD_MODE_NOPAD).encrypt(plain, c);
    return AES(key, AES::KEY_LENGTH_AUTO, mode).decrypt(c, out);
}

TEST(AESTest, UnpaddingChecksEveryPadByte) {
    struct Case {
        const char* what;
        AES::PadMode mode;
        std::vector<uint8_t> last;
        bool ok;
        size_t length;  // of out afterwards
    };
    // The first three are 16-byte blocks that differ in how they end. In bad3 the count 3 is in
    // range but the middle pad byte is 4, so PKCS#7 must refuse it while random padding, which
    // looks at the count only, accepts it.
    std::vector<uint8_t> good3 = pattern(13, 2);
    good3.insert(good3.end(), {3, 3, 3});
    std::vector<uint8_t> bad3 = pattern(13, 2);
    bad3.insert(bad3.end(), {3, 4, 3});
    std::vector<uint8_t> zero = pattern(15, 2);
    zero.push_back(0);
    std::vector<uint8_t> seventeen = pattern(15, 2);
    seventeen.push_back(17);
    // On success the pad is cut off: 32 - 3 = 29, or 32 - 16 = 16. On failure out still receives
    // all 32 decrypted bytes, so callers must go by the return value and not by whether out is
    // empty.
    const Case cases[] = {
        {"valid pad of 3", AES::PAD_MODE_PKCS7, good3, true, 29},
        {"one pad byte wrong", AES::PAD_MODE_PKCS7, bad3, false, 32},
        {"last byte 0", AES::PAD_MODE_PKCS7, zero, false, 32},
        {"last byte 17", AES::PAD_MODE_PKCS7, seventeen, false, 32},
        {"a whole pad block", AES::PAD_MODE_PKCS7, std::vector<uint8_t>(16, 16), true, 16},
        {"random pad bytes are not compared", AES::PAD_MODE_RANDOM, bad3, true, 29},
        {"random: last byte 0", AES::PAD_MODE_RANDOM, zero, false, 32},
        {"random: last byte 17", AES::PAD_MODE_RANDOM, seventeen, false, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        EXPECT_EQ(decryptWithLastBlock(c.mode, c.last, out), c.ok);
        EXPECT_EQ(out.size(), c.length);
    }
}

TEST(AESTest, WrongKeyIsReportedAlmostAlways) {
    // With only the last byte checked about one wrong key in sixteen passed;
    // with every pad byte checked it is about one in 256.
    const auto plain = pattern(100, 5);
    const auto c = encrypt(pattern(32, 1), AES::PAD_MODE_PKCS7, plain);
    int passed = 0;
    // Seeds 1000 to 1999 leave out seed 1, the real key. They are fixed, so the count is the same
    // on each run.
    for (uint32_t k = 0; k < 1000; ++k) {
        std::vector<uint8_t> out;
        if (AES(pattern(32, 1000 + k), AES::KEY_LENGTH_AUTO, AES::PAD_MODE_PKCS7).decrypt(c, out)) ++passed;
    }
    // One in 256 predicts about 4 passes in 1000, while one in sixteen would give about 62; a
    // limit of 15 separates the two clearly.
    EXPECT_LT(passed, 15);
}

TEST(AESTest, BadLengthsFailAndLeaveOutput) {
    for (AES::PadMode mode : {AES::PAD_MODE_PKCS7, AES::PAD_MODE_RANDOM, AES::PAD_MODE_NOPAD}) {
        AES aes(pattern(16), AES::KEY_LENGTH_AUTO, mode);
        std::vector<uint8_t> out = bytes("kept");
        // 17 bytes are not a whole number of blocks, so decryption returns false before it touches
        // out, in padding modes as well.
        EXPECT_FALSE(aes.decrypt(pattern(17), out));
        EXPECT_EQ(out, bytes("kept"));
    }
    AES nopad(pattern(16), AES::KEY_LENGTH_AUTO, AES::PAD_MODE_NOPAD);
    std::vector<uint8_t> out = bytes("kept");
    // Encryption reports a bad length by throwing, unlike decryption. The try block is written out
    // because the exact message is compared too.
    try {
        nopad.encrypt(pattern(20), out);
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Encryption with PadMode = PAD_MODE_NOPAD requires input size to be multiple of BLOCK_SIZE");
    }
    EXPECT_EQ(out, bytes("kept"));
}

// Impl is stricter than AES::decrypt, which accepts empty input in PKCS#7 mode. Padded ciphertext
// has at least one block, so an empty range is an error here; without padding it is simply an
// empty message.
TEST(AESTest, ImplRefusesEmptyInputInPaddingModes) {
    lang::Ptr<AES::Impl> impl(new AES::Impl(pattern(16), AES::KEY_LENGTH_AUTO, AES::PAD_MODE_PKCS7));
    std::vector<uint8_t> out;
    const uint8_t* none = nullptr;
    EXPECT_FALSE(impl->decrypt(none, none, out));
    lang::Ptr<AES::Impl> raw(new AES::Impl(pattern(16), AES::KEY_LENGTH_AUTO, AES::PAD_MODE_NOPAD));
    EXPECT_TRUE(raw->decrypt(none, none, out));
    EXPECT_TRUE(out.empty());
}

TEST(AESTest, KeyLengthErrors) {
    struct Case {
        size_t keyBytes;
        AES::KeyLengthBits setting;
        const char* message;
    };
    // AUTO accepts any of the three valid sizes, whereas a fixed setting demands exactly its own:
    // KEY_LENGTH_256 wants 32 bytes and refuses 16. The last case casts a number that is not a
    // valid setting.
    const Case cases[] = {
        {20, AES::KEY_LENGTH_AUTO, "Key length (20) is not either 16, 24 or 32 octets"},
        {0, AES::KEY_LENGTH_AUTO, "Key length (0) is not either 16, 24 or 32 octets"},
        {16, AES::KEY_LENGTH_256, "Invalid key length for decrypter: 16, expected: 32"},
        {32, AES::KEY_LENGTH_128, "Invalid key length for decrypter: 32, expected: 16"},
        {16, AES::KeyLengthBits(4), "Unexpected KeyLengthBits value"},
    };
    for (const auto& c : cases) {
        try {
            AES aes(pattern(c.keyBytes), c.setting, AES::PAD_MODE_PKCS7);
            // ADD_FAILURE, unlike FAIL, does not leave the function, so the remaining cases still
            // run.
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const lang::Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_NO_THROW(AES(pattern(24), AES::KEY_LENGTH_192, AES::PAD_MODE_PKCS7));
}

TEST(AESTest, CallsOfBothKindsMixOnOneObject) {
    AES aes(pattern(24), AES::KEY_LENGTH_AUTO, AES::PAD_MODE_PKCS7);
    std::vector<uint8_t> c1, c2, p;
    aes.encrypt(pattern(50, 1), c1);
    ASSERT_TRUE(aes.decrypt(c1, p));
    aes.encrypt(pattern(50, 1), c2);
    // Equal ciphertexts show that the chaining starts afresh on each call and that the decryption
    // in between left nothing behind.
    EXPECT_EQ(c1, c2);
    ASSERT_TRUE(aes.decrypt(c2, p));
    EXPECT_EQ(p, pattern(50, 1));
    // Decrypting into the input's own vector works too.
    ASSERT_TRUE(aes.decrypt(c2, c2));
    EXPECT_EQ(c2, pattern(50, 1));
}
