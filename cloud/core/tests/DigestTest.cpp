/*
 * Checks checksum, hash and signature functions against fixed vectors and against zlib and OpenSSL
 * as independent implementations. The helpers turn OpenSSL's results into byte strings, so both
 * sides can be compared as raw bytes or as upper-case hex. The later tests build on the earlier
 * ones: client signatures combine repeated SHA-1 with HMAC, and the device tag is the CRC tag of
 * the device id.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/Crc32.h"
#include "cloud/core/DeviceId.h"
#include "cloud/core/DeviceTag.h"
#include "cloud/core/Digests.h"
#include "cloud/core/HmacSha1.h"
#include "cloud/core/Sha1.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/Settings.h"
#include "engine/pf/DeviceID.h"
#include "engine/util/BaseN.h"

namespace {

std::string hex(const std::string& bytes) {
    return util::Hex::encode(bytes);
}

std::string unhex(const std::string& text) {
    return util::Hex::decode(text);
}

using cloud_test::randomBytes;

// Returns the 20 raw bytes, not hex, so that the result can be fed into another round of hashing.
std::string opensslSha1(const std::string& bytes) {
    unsigned char out[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string opensslHmac(const std::string& key, const std::string& message) {
    // Sized for the largest digest OpenSSL has; the length it reports back cuts the result to the
    // 20 bytes of SHA-1.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length);
    return std::string(reinterpret_cast<char*>(out), length);
}

TEST(Crc32Test, CheckValuesAndZlib) {
    EXPECT_EQ(qcs::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(qcs::crc32(""), 0u);
    EXPECT_EQ(qcs::crc32("a"), 0xE8B7BE43u);
    const std::string bytes = randomBytes(10000, 1);
    // The leading colons pick zlib's global function over the one under test, which has the same
    // name.
    EXPECT_EQ(qcs::crc32(bytes),
              ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Four bytes are 32 bits, which fill five characters and two bits of a sixth, and no padding is
// written. For 26 39 F4 CB, the first three bytes split into 9, 35, 39 and 52, which is "Jjn0"; CB
// gives 50 and 48, which is "yw".
TEST(Crc32Test, TagIsSixUrlSafeBase64Characters) {
    // CBF43926 as the bytes 26 39 F4 CB.
    EXPECT_EQ(qcs::crcTag("123456789"), "Jjn0yw");
    EXPECT_EQ(qcs::crcTag(""), "AAAAAA");
    // Fifty different checksums make it likely that the last two characters of the alphabet turn
    // up, where plain Base64 would have "+" and "/".
    for (uint32_t seed = 0; seed < 50; ++seed) {
        const std::string tag = qcs::crcTag(randomBytes(20, seed));
        ASSERT_EQ(tag.size(), 6u);
        EXPECT_EQ(tag.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
}

// The 56-character text leaves no room in its 64-byte block for the padding byte and the 8-byte
// length, so a second block is needed. The million letters run through many blocks.
TEST(Sha1Test, StandardVectors) {
    struct Case {
        std::string in;
        const char* digest;
    } cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    // Prints the length on failure, since one input is a million characters long.
    for (const Case& c : cases) EXPECT_EQ(hex(qcs::Sha1::digest(c.in)), c.digest) << c.in.size();
}

// Every length around the padding boundaries, fed in uneven pieces.
TEST(Sha1Test, PiecesAgreeWithOpenssl) {
    const std::string bytes = randomBytes(300, 9);
    // A fixed seed, so a failing split of the input comes back on the next run.
    std::mt19937 random(5);
    for (size_t n = 0; n <= bytes.size(); ++n) {
        const std::string text = bytes.substr(0, n);
        qcs::Sha1 sha;
        for (size_t at = 0; at < n;) {
            // A piece has 0 to 69 bytes, so empty updates occur as well as pieces longer than a
            // 64-byte block.
            const size_t piece = std::min<size_t>(n - at, random() % 70);
            sha.update(text.data() + at, piece);
            at += piece;
        }
        sha.final();
        ASSERT_EQ(hex(sha.getHash()), hex(opensslSha1(text))) << n;
        // The same object is used again for the whole text in one piece, which fails if reset()
        // leaves anything behind from the first pass.
        sha.reset();
        sha.update(text);
        sha.final();
        ASSERT_EQ(hex(sha.getHash()), hex(opensslSha1(text))) << n;
    }
}

// The 80-byte keys are longer than SHA-1's 64-byte block and are therefore hashed before use; the
// shorter ones are used as they are.
TEST(HmacSha1Test, Rfc2202Vectors) {
    struct Case {
        std::string key, data;
        const char* mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "B617318655057264E28BC0B6FB378C8EF146BE00"},
        {"Jefe", "what do ya want for nothing?", "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125D7342B9AC11CD91A39AF48AA17B4F63F175D3"},
        {unhex("0102030405060708090A0B0C0D0E0F10111213141516171819"), std::string(50, '\xcd'),
         "4C9007F4026250C6BC8414F9BF50C86C2D7235DA"},
        {std::string(20, '\x0c'), "Test With Truncation", "4C1A03424B55E07FE7F27BE1D58BB9324A9A5A04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "AA4AE5E15272D00E95705637CE8A3B55ED402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "E8E99D0F45237D786D6BBAA7965C7808BBFF1A91"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(qcs::hmacSha1(c.key, c.data)), c.mac) << c.data;
}

// The old fixed buffers held at most 4032 message bytes; longer ones agree too.
TEST(HmacSha1Test, LongMessagesAndKeysAgreeWithOpenssl) {
    for (size_t length : {4031u, 4032u, 4033u, 4096u, 100000u}) {
        // 64 and 65 stand on either side of the block size, where the key stops being padded and
        // starts being hashed. An empty key is allowed too.
        for (size_t keyLength : {0u, 20u, 64u, 65u, 200u}) {
            const std::string key = randomBytes(keyLength, uint32_t(keyLength));
            const std::string message = randomBytes(length, uint32_t(length));
            EXPECT_EQ(hex(qcs::hmacSha1(key, message)), hex(opensslHmac(key, message)))
                << length << " " << keyLength;
        }
    }
}

TEST(HmacSha1Test, StreamedPiecesGiveTheSameCode) {
    const std::string message = randomBytes(9000, 4);
    qcs::HmacSha1 mac("key");
    // 1000 is no multiple of 64, so 40 bytes of the first piece are left over and have to be
    // carried into the next one.
    for (size_t at = 0; at < message.size(); at += 1000) mac.update(message.substr(at, 1000));
    EXPECT_EQ(mac.final(), qcs::hmacSha1("key", message));
}

// Each further round hashes the raw digest of the one before, not its hex form. A count of zero or
// less does no round and returns the input unchanged.
TEST(DigestsTest, IteratedSha1) {
    const std::string bytes = "material";
    EXPECT_EQ(qcs::iteratedSha1(bytes, 1), opensslSha1(bytes));
    EXPECT_EQ(qcs::iteratedSha1(bytes, 2), opensslSha1(opensslSha1(bytes)));
    EXPECT_EQ(qcs::iteratedSha1(bytes, 0), bytes);
    EXPECT_EQ(qcs::iteratedSha1(bytes, -3), bytes);
}

TEST(ClientSignatureTest, SaltsAreFreshHex) {
    const std::string a = qcs::generateSalt();
    const std::string b = qcs::generateSalt();
    EXPECT_NE(a, b);
    for (const std::string& salt : {a, b}) {
        // Forty hex digits stand for 20 bytes.
        EXPECT_EQ(salt.size(), 40u);
        EXPECT_EQ(salt.find_first_not_of("0123456789ABCDEF"), std::string::npos) << salt;
    }
}

// The scheme checked step by step with OpenSSL as the independent side.
TEST(ClientSignatureTest, SignatureFollowsTheScheme) {
    const std::string credential = "secret", message = "client-id", salt = qcs::generateSalt();
    // The salt is decoded first: its 20 bytes, not its 40 characters, are appended to the
    // credential. The rounds of SHA-1 then turn the result into the HMAC key.
    std::string key = credential + unhex(salt);
    for (int i = 0; i < qcs::CLIENT_SIGNATURE_ROUNDS; ++i) key = opensslSha1(key);
    const std::string expected = hex(opensslHmac(key, message));
    EXPECT_EQ(qcs::computeSignature(credential, message, salt), expected);
    // Asked for twice, to show that a call leaves no state that changes the next one.
    EXPECT_EQ(qcs::computeSignature(credential, message, salt), expected);
    EXPECT_GE(qcs::CLIENT_SIGNATURE_ROUNDS, 1);
}

// Changes one input at a time, and only its last character, so a signature that cut an input short
// would come out the same and fail the test.
TEST(ClientSignatureTest, EveryInputByteCounts) {
    const std::string credential = "secret", message = "client-id";
    const std::string salt = "00112233445566778899AABBCCDDEEFF00112233";
    const std::string base = qcs::computeSignature(credential, message, salt);
    EXPECT_EQ(base.size(), 40u);
    EXPECT_NE(qcs::computeSignature("secreu", message, salt), base);
    EXPECT_NE(qcs::computeSignature(credential, "client-ie", salt), base);
    EXPECT_NE(qcs::computeSignature(credential, message, "00112233445566778899AABBCCDDEEFF00112234"), base);
}

TEST(ClientSignatureTest, PairCarriesItsSalt) {
    // The salt is made inside the call and returned with the signature. Whoever checks the
    // signature needs that salt, as the recomputation on the next line shows.
    const auto [signature, salt] = qcs::computeClientSignature(qcs::getClientCredential(), "app");
    EXPECT_EQ(signature, qcs::computeSignature(settings::kCloudClientSecret, "app", salt));
    EXPECT_EQ(salt.size(), 40u);
    // A salt that cannot be decoded throws and does not give a signature over something else.
    EXPECT_THROW(qcs::computeSignature("c", "m", "not hex"), std::exception);
}

TEST(DeviceTagTest, TagOfTheDeviceIdForTheWholeProcess) {
    // A device without a hardware address or vendor id keeps its installation id in app data.
    cloud_test::AppDataFolder appData;
    const std::string id = qcs::getDeviceId();
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(id, lang::Ptr<pf::DeviceID>(new pf::DeviceID())->getDeviceID());

    // Sized before the threads start, so the strings do not move and each thread writes to its own
    // one without a lock.
    std::vector<std::string> tags(8);
    std::vector<std::thread> threads;
    for (auto& tag : tags) threads.emplace_back([&tag] { tag = qcs::getDeviceTag(); });
    for (auto& t : threads) t.join();
    // All eight threads may ask at the same time and must still get the one tag that follows from
    // the device id.
    for (const auto& tag : tags) EXPECT_EQ(tag, qcs::crcTag(id));
    EXPECT_EQ(qcs::getDeviceTag(), tags[0]);
    EXPECT_EQ(tags[0].size(), 6u);
}

}  // namespace
