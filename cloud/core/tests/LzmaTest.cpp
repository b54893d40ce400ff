#include <cstdint>
#include <gtest/gtest.h>
#include <lzma.h>
#include <random>
#include <string>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Lzma.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "testing/ChildUsage.h"

namespace {

using cloud_test::randomBytes;

std::string header(const std::string& record) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (size_t i = 0; i < 13 && i < record.size(); ++i) {
        if (i) hex += ' ';
        hex += digits[static_cast<unsigned char>(record[i]) >> 4];
        hex += digits[static_cast<unsigned char>(record[i]) & 15];
    }
    return hex;
}

// The record's code, or 0 when it decodes.
int refusal(const std::string& record) {
    try {
        qcs::lzmaDecompress(record);
        return 0;
    } catch (const qcs::CloudServiceException& e) {
        return e.getErrorCode();
    }
}

void setLength(std::string& record, uint32_t length) {
    for (int i = 0; i < 4; ++i) record[5 + i] = static_cast<char>(length >> (8 * i));
}

TEST(LzmaTest, RoundTripsAndHeaders) {
    std::string thousand(1000, '\0');
    for (size_t i = 0; i < thousand.size(); ++i) thousand[i] = "cloud value "[i % 12];
    struct Case {
        const char* name;
        std::string text;
        const char* header;
    } cases[] = {
        {"empty", "", "5D 00 40 00 00 00 00 00 00 00 00 00 00"},
        {"one byte", "x", "5D 00 40 00 00 01 00 00 00 00 00 00 00"},
        {"1000 bytes", thousand, "5D 00 40 00 00 E8 03 00 00 00 00 00 00"},
        {"1 MB random", randomBytes(1 << 20, 7), "5D 00 40 00 00 00 00 10 00 00 00 00 00"},
        {"binary with NUL", std::string("a\0b\0\xFF", 5), "5D 00 40 00 00 05 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string record = qcs::lzmaCompress(c.text);
        EXPECT_EQ(header(record), c.header);
        EXPECT_EQ(qcs::lzmaDecompress(record), c.text);
    }
}

TEST(LzmaTest, RepetitiveTextShrinks) {
    const std::string text(100000, 'a');
    EXPECT_LT(qcs::lzmaCompress(text).size(), 1000u);
}

// The record is what the stand-alone LZMA decoder of liblzma reads too, so
// records written by other clients of the format read here and back.
TEST(LzmaTest, RecordIsAStandAloneLzmaFile) {
    const std::string text = randomBytes(5000, 3) + std::string(5000, 'z');
    const std::string record = qcs::lzmaCompress(text);
    lzma_stream s = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_alone_decoder(&s, UINT64_MAX), LZMA_OK);
    std::string out(text.size() + 1, '\0');
    s.next_in = reinterpret_cast<const uint8_t*>(record.data());
    s.avail_in = record.size();
    s.next_out = reinterpret_cast<uint8_t*>(out.data());
    s.avail_out = out.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    out.resize(s.total_out);
    lzma_end(&s);
    EXPECT_EQ(out, text);
}

TEST(LzmaTest, EmptyTextHoldsOnlyTheEndMarker) {
    const std::string record = qcs::lzmaCompress("");
    // The range coder's first byte, the end marker and the coder's flush.
    EXPECT_GT(record.size(), 13u);
    EXPECT_LE(record.size(), 13u + 12u);
    std::string noMarker = record.substr(0, 13);
    EXPECT_EQ(refusal(noMarker), qcs::LZMA_RECORD_ERROR);
}

TEST(LzmaTest, DamagedAndShortRecordsAreRefused) {
    std::string text(3000, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
    const std::string good = qcs::lzmaCompress(text);
    ASSERT_EQ(refusal(good), 0);

    struct Case {
        const char* name;
        std::string record;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", ""});
    cases.push_back({"twelve header bytes", good.substr(0, 12)});
    cases.push_back({"header only", good.substr(0, 13)});
    cases.push_back({"cut in the stream", good.substr(0, good.size() / 2)});
    cases.push_back({"last byte missing", good.substr(0, good.size() - 1)});
    cases.push_back({"a byte after the end", good + "x"});
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x5A;
    cases.push_back({"a byte changed", flipped});
    std::string shorter = good;
    setLength(shorter, 2999);
    cases.push_back({"stated one byte short", shorter});
    std::string longer = good;
    setLength(longer, 3001);
    cases.push_back({"stated one byte long", longer});
    std::string huge = good;
    setLength(huge, 0xFFFFFFFFu);
    cases.push_back({"stated 4 GiB", huge});
    std::string overCap = good;
    setLength(overCap, uint32_t(qcs::LZMA_MAX_TEXT_BYTES) + 1);
    cases.push_back({"stated one byte over the cap", overCap});
    // 2^32 + 3000: the high half counts, the low half alone would decode.
    std::string highHalf = good;
    highHalf[9] = 1;
    cases.push_back({"stated 2^32 + the length", highHalf});
    std::string topByte = good;
    topByte[12] = static_cast<char>(0x80);
    cases.push_back({"stated 2^63 + the length", topByte});
    std::string badProperties = good;
    badProperties[0] = static_cast<char>(225);  // lc/lp/pb beyond their range
    cases.push_back({"bad properties", badProperties});

    for (const Case& c : cases) EXPECT_EQ(refusal(c.record), qcs::LZMA_RECORD_ERROR) << c.name;
}

// A header may state any dictionary; it is not allocated as stated.
TEST(LzmaTest, HugeStatedDictionaryStillDecodes) {
    std::string record = qcs::lzmaCompress("small text");
    record[1] = record[2] = record[3] = record[4] = static_cast<char>(0xFF);
    EXPECT_EQ(qcs::lzmaDecompress(record), "small text");
}

// A short record that states the largest text is refused without the text
// being allocated first: it costs no more than the same record stating one
// byte more than it holds, refused the same way. The control's child pays
// the same fixed costs (a sanitizer's shadow and allocator, the exception's
// unwinding), so only the memory that follows the stated length is left.
TEST(LzmaTest, StatedLengthIsNotAllocatedUpFront) {
    const std::string tiny = qcs::lzmaCompress("tiny");
    const auto decodeInChild = [](std::string record, uint32_t stated) {
        setLength(record, stated);
        return testing_support::runInChild([&](std::string& message) {
            try {
                qcs::lzmaDecompress(record);
            } catch (const qcs::CloudServiceException& e) {
                message = e.what();
                return e.getErrorCode() == qcs::LZMA_RECORD_ERROR ? 0 : 1;
            }
            return 2;
        });
    };
    const testing_support::ChildUsage control = decodeInChild(tiny, 5);
    const testing_support::ChildUsage child = decodeInChild(tiny, uint32_t(qcs::LZMA_MAX_TEXT_BYTES));
    ASSERT_TRUE(control.exited) << control.message;
    ASSERT_TRUE(child.exited) << child.message;
    EXPECT_EQ(control.result, 0) << control.message;
    EXPECT_EQ(child.result, 0) << child.message;
    EXPECT_LT(child.peakRiseKiB - control.peakRiseKiB, 4 * 1024)
        << child.message << " (control " << control.peakRiseKiB << " KiB, stated " << child.peakRiseKiB << " KiB)";
}

TEST(LzmaTest, TextAtTheCapRoundTrips) {
    const std::string text(qcs::LZMA_MAX_TEXT_BYTES, 'q');
    EXPECT_EQ(qcs::lzmaDecompress(qcs::lzmaCompress(text)), text);
    EXPECT_THROW(qcs::lzmaCompress(text + "q"), qcs::CloudServiceException);
}

}  // namespace
