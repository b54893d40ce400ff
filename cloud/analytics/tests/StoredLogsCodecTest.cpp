// The stored-logs file's content: gzip at level 9 around the encoded
// StoredLogs, read back from gzip or zlib framing, what a damaged file still
// holds, and trimming to a fraction of the encoded size.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <zlib.h>

#include "cloud/analytics/Gzip.h"
#include "cloud/analytics/StoredLogsCodec.h"

namespace {

using qcs::analytics::EventLog;
using qcs::analytics::Gzip;
using qcs::analytics::StoredLogs;
using qcs::analytics::StoredLogsCodec;

StoredLogs sample(int logs, int events, size_t valueBytes = 8, uint32_t seed = 1) {
    std::mt19937 random(seed);
    StoredLogs stored;
    for (int l = 0; l < logs; ++l) {
        EventLog* log = stored.add_logs();
        log->set_accesstoken("token" + std::to_string(l));
        for (int e = 0; e < events; ++e) {
            auto* event = log->add_events();
            event->set_name("L" + std::to_string(l) + "E" + std::to_string(e));
            event->set_timestamp("2014-05-06T13:45:12.042+0300");
            auto* p = event->add_parameters();
            p->set_key("value");
            std::string v(valueBytes, ' ');
            for (char& c : v) c = static_cast<char>('!' + random() % 90);
            p->set_value(v);
        }
    }
    return stored;
}

// zlib's own framing (not gzip) at the given level.
std::string zlibFramed(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                        static_cast<uLong>(bytes.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

TEST(StoredLogsCodecTest, WritesOneGzipMemberAtLevelNine) {
    StoredLogs stored = sample(2, 3);
    std::string file = StoredLogsCodec::serializeCompressed(stored);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(file[1]), 0x8B);
    EXPECT_EQ(file[2], 8);                               // deflate
    EXPECT_EQ(static_cast<unsigned char>(file[8]), 2);  // XFL: best compression
    StoredLogs back;
    EXPECT_EQ(StoredLogsCodec::decode(file, back), "");
    EXPECT_EQ(back.SerializeAsString(), stored.SerializeAsString());
}

TEST(StoredLogsCodecTest, ReadsZlibFramingAndTheEmptyFile) {
    StoredLogs stored = sample(1, 4);
    StoredLogs back;
    EXPECT_EQ(StoredLogsCodec::decode(zlibFramed(stored.SerializeAsString()), back), "");
    EXPECT_EQ(back.SerializeAsString(), stored.SerializeAsString());
    EXPECT_EQ(StoredLogsCodec::decode("", back), "");
    EXPECT_EQ(back.logs_size(), 0);
}

TEST(StoredLogsCodecTest, AnIncompleteLogIsStillRead) {
    // A log without its token and an event without its time stamp: the
    // partial parse keeps both, and they encode again as they were.
    StoredLogs stored;
    stored.add_logs()->add_events()->set_name("A");
    std::string file = StoredLogsCodec::serializeCompressed(stored);
    StoredLogs back;
    EXPECT_EQ(StoredLogsCodec::decode(file, back), "");
    ASSERT_EQ(back.logs_size(), 1);
    EXPECT_EQ(back.logs(0).events(0).name(), "A");
    EXPECT_FALSE(back.IsInitialized());
    EXPECT_EQ(StoredLogsCodec::serializeCompressed(back), file);
}

TEST(StoredLogsCodecTest, ACutFileKeepsEveryWholeEventBeforeTheCut) {
    StoredLogs stored = sample(3, 50, 40);
    const std::string encoded = stored.SerializeAsString();
    // Cut the compressed file at several points: each gives a prefix of the
    // logs and of the events of the log that was cut.
    const std::string file = StoredLogsCodec::serializeCompressed(stored);
    for (size_t cut : {file.size() / 4, file.size() / 2, file.size() - 9, file.size() - 1}) {
        StoredLogs back;
        std::string damage = StoredLogsCodec::decode(file.substr(0, cut), back);
        EXPECT_NE(damage, "") << cut;
        int kept = 0;
        for (int l = 0; l < back.logs_size(); ++l) {
            EXPECT_EQ(back.logs(l).accesstoken(), stored.logs(l).accesstoken());
            for (int e = 0; e < back.logs(l).events_size(); ++e, ++kept)
                EXPECT_EQ(back.logs(l).events(e).SerializeAsString(), stored.logs(l).events(e).SerializeAsString());
        }
        if (cut >= file.size() - 9) EXPECT_EQ(kept, 150) << "only the gzip trailer was lost";
        else EXPECT_GT(kept, 0) << cut;
    }
}

TEST(StoredLogsCodecTest, DamagedBytesNeverThrowAndKeepWhatParses) {
    StoredLogs stored = sample(2, 5);
    std::string encoded = stored.SerializeAsString();
    struct Case {
        const char* what;
        std::string file;
    };
    std::string trailing = StoredLogsCodec::serializeCompressed(stored) + "xx";
    std::string badLength = Gzip::compress(std::string("\x0A\xFF\xFF\xFF\xFF\x0F", 6));
    std::string wrongType = Gzip::compress(std::string("\x0F\x01", 2));
    const Case cases[] = {
        {"not gzip", "hello, world"},
        {"gzip of garbage", Gzip::compress("\xFF\xFF\xFF garbage")},
        {"bytes after the stream", trailing},
        {"a huge length prefix", badLength},
        {"wire type 7", wrongType},
        {"only a gzip header", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03", 10)},
    };
    for (const Case& c : cases) {
        StoredLogs back;
        EXPECT_NE(StoredLogsCodec::decode(c.file, back), "") << c.what;
        EXPECT_TRUE(back.logs_size() == 0 || std::string(c.what) == "bytes after the stream") << c.what;
        if (std::string(c.what) == "bytes after the stream") {
            EXPECT_EQ(back.SerializeAsString(), encoded) << "everything before the extra bytes is kept";
        }
    }
}

TEST(StoredLogsCodecTest, AFileThatInflatesPastTheCapIsDamaged) {
    // 4 MB of zeros compress to a few kB; the cap stops the inflating at 1 MB.
    std::string file = Gzip::compress(std::string(4u << 20, '\0'), 1);
    Gzip::Inflated inflated = Gzip::inflate(file, 1u << 20);
    EXPECT_EQ(inflated.bytes.size(), 1u << 20);
    EXPECT_NE(inflated.error.find("more than"), std::string::npos);
    StoredLogs back;
    EXPECT_NE(StoredLogsCodec::decode(file, back, 1u << 20).find("more than"), std::string::npos);
    EXPECT_NE(StoredLogsCodec::decode(std::string(StoredLogsCodec::MAX_FILE_BYTES + 1, 'x'), back).find("more than"), std::string::npos);
}

// After trim(f): the encoded size is above f times what it was, and removing
// the next event of the first log left would not be.
TEST(StoredLogsCodecTest, TrimTakesWholeOldLogsThenOldEventsAndStopsJustAboveTheTarget) {
    StoredLogs stored = sample(5, 100, 30);
    const StoredLogs original = stored;
    const int64_t total = static_cast<int64_t>(stored.ByteSizeLong());
    const float fraction = 0.5f;
    StoredLogsCodec::trim(stored, fraction);
    const float target = static_cast<float>(total) * fraction;
    // The Part's arithmetic: message sizes without their tags and lengths.
    int64_t estimate = total;
    const int droppedLogs = original.logs_size() - stored.logs_size();
    for (int l = 0; l < droppedLogs; ++l) estimate -= static_cast<int64_t>(original.logs(l).ByteSizeLong());
    const EventLog& before = original.logs(droppedLogs);
    const EventLog& after = stored.logs(0);
    const int droppedEvents = before.events_size() - after.events_size();
    for (int e = 0; e < droppedEvents; ++e) estimate -= static_cast<int64_t>(before.events(e).ByteSizeLong());
    EXPECT_EQ(droppedLogs, 2);
    EXPECT_GT(droppedEvents, 0);
    EXPECT_GT(static_cast<float>(estimate), target);
    EXPECT_LE(static_cast<float>(estimate - static_cast<int64_t>(after.events(0).ByteSizeLong())), target);
    // The survivors are the newest, in order.
    EXPECT_EQ(after.accesstoken(), "token2");
    EXPECT_EQ(after.events(0).name(), "L2E" + std::to_string(droppedEvents));
    EXPECT_EQ(stored.logs(stored.logs_size() - 1).events(99).name(), "L4E99");
}

TEST(StoredLogsCodecTest, TrimAtOneKeepsEverythingAndAtZeroLeavesNothing) {
    StoredLogs stored = sample(3, 10);
    const std::string encoded = stored.SerializeAsString();
    StoredLogsCodec::trim(stored, 1.0f);
    EXPECT_EQ(stored.SerializeAsString(), encoded);
    StoredLogsCodec::trim(stored, 0.0f);
    // Even the last log goes: its record's tag and length keep the total
    // above a target of zero.
    EXPECT_EQ(stored.logs_size(), 0);
    StoredLogs empty;
    StoredLogsCodec::trim(empty, 0.5f);
    EXPECT_EQ(empty.logs_size(), 0);
}

}  // namespace
