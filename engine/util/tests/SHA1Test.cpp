/*
 * Checks sha1Hex against known digests and against the openssl program, which the boundary test
 * needs to be able to run. For each parameterised test the fixture selects an engine through
 * static calls on SHA1Backend, and sha1Hex then takes no engine argument. The plain SHA1Test cases
 * use whichever engine is active.
 */
#include <cctype>
#include <gtest/gtest.h>

#include "engine/util/SHA1.h"
#include "engine/util/SHA1Backend.h"
#include "engine/util/tests/CryptoTestSupport.h"
#include "testing/TempDir.h"

using util::sha1Hex;

namespace {

std::string opensslSha1(const testing_support::TempDir& dir, const std::string& bytes) {
    testing_support::writeFile(dir.file("in"), bytes);
    std::string out = crypto_test::runCommand("openssl dgst -sha1 -r " + dir.file("in"));
    // With -r the digest comes first, 20 bytes as 40 hex digits; the file name after it is cut
    // off. Shorter output passes through and shows up as a mismatch.
    out = out.substr(0, 40);
    // The cast is needed because toupper is undefined for negative char values.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Runs a test once per engine and puts the engine in use back afterwards.
class SHA1EngineTest : public ::testing::TestWithParam<util::SHA1Backend::Kind> {
protected:
    void SetUp() override {
        // Must come before select and the skip, since TearDown runs for skipped tests too.
        saved_ = util::SHA1Backend::active();
        if (!util::SHA1Backend::select(GetParam()))
            GTEST_SKIP() << "SHA extensions not available on this CPU";
    }
    void TearDown() override { util::SHA1Backend::select(saved_); }
    util::SHA1Backend::Kind saved_ = util::SHA1Backend::PORTABLE;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, SHA1EngineTest,
                         ::testing::Values(util::SHA1Backend::PORTABLE, util::SHA1Backend::SHANI),
                         [](const auto& info) {
                             return info.param == util::SHA1Backend::SHANI ? "SHANI" : "Portable";
                         });

TEST_P(SHA1EngineTest, StandardVectors) {
    EXPECT_EQ(sha1Hex(std::string()), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(sha1Hex(std::string("abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(sha1Hex(std::string("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
}

TEST_P(SHA1EngineTest, FinalBlockBoundariesMatchOpenssl) {
    testing_support::TempDir dir;
    // Padding adds at least 9 bytes, a marker and an 8-byte length: 55 + 9 = 64 fills one block,
    // 56 spills into a second, and 119 and 120 repeat this one block later.
    for (size_t n : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 100000}) {
        const auto data = crypto_test::pattern(n, uint32_t(n));
        const std::string s(data.begin(), data.end());
        EXPECT_EQ(sha1Hex(s), opensslSha1(dir, s)) << n << " bytes";
    }
}

TEST(SHA1Test, AllThreeFormsAgree) {
    const std::string s = "The quick brown fox jumps over the lazy dog";
    const std::vector<uint8_t> v(s.begin(), s.end());
    EXPECT_EQ(sha1Hex(s), "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12");
    EXPECT_EQ(sha1Hex(v), sha1Hex(s));
    EXPECT_EQ(sha1Hex(s.data(), int32_t(s.size())), sha1Hex(s));
    EXPECT_EQ(sha1Hex(std::vector<uint8_t>()), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(sha1Hex(nullptr, 0), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(SHA1Test, NegativeLengthIsRefused) {
    EXPECT_ANY_THROW(sha1Hex("x", -1));
}
