#include <gtest/gtest.h>

#include <string>

#include "AudioFixtures.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioReader.h"
#include "engine/audio/OggDecoder.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "testing/ChildUsage.h"
#include "testing/TempDir.h"

using namespace audio_fixtures;

namespace {

constexpr int OGG = audio::AudioReader::OGG_VORBIS;

lang::Ptr<audio::AudioReader> oggReader(const std::string& bytes) {
    lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
    return lang::Ptr<audio::AudioReader>(new audio::AudioReader(in, OGG));
}

}  // namespace

TEST(OggReader, DecodesAsLibvorbisfileDoes) {
    testing_support::TempDir dir;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::string ogg = makeOgg(channels, 44100, 1.3, 440, 0.4);
        testing_support::writeFile(dir.file("a.ogg"), ogg);
        const std::string expected = vorbisfileDecode(dir.file("a.ogg"));
        ASSERT_GT(expected.size(), 100000u);
        const std::string got = readAll(*clipOf(ogg, OGG));
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_LE(maxDifference(got, expected), 1);
    }
}

TEST(OggReader, ReportsTheStreamsFormat) {
    lang::Ptr<audio::AudioReader> r = oggReader(makeOgg(1, 22050, 0.2, 440, 0.3));
    EXPECT_EQ(r->getChannels(), 1);
    EXPECT_EQ(r->getSamplesPerSecond(), 22050);
    EXPECT_EQ(r->getBitsPerSample(), 16);
    EXPECT_EQ(r->getBlockAlign(), 2);
    EXPECT_EQ(r->getBytesPerSecond(), 44100);
    EXPECT_EQ(r->getFormatTag(), 1);
    // Only decoding tells the PCM length.
    EXPECT_EQ(r->getDataSize(), -1);
}

TEST(OggReader, ReadsInBlocksAndRestartsAtZero) {
    const std::string ogg = makeOgg(2, 44100, 0.7, 300, 0.4);
    const std::string whole = readAll(*clipOf(ogg, OGG), 1 << 20);
    lang::Ptr<audio::AudioReader> r = oggReader(ogg);
    std::string got, block(8192, '\0');
    int n = 0, last = 0;
    while ((n = r->readData(block.data(), int(got.size()), 8192)) > 0) {
        last = n;
        got.append(block.data(), size_t(n));
    }
    EXPECT_EQ(got, whole);
    EXPECT_LT(last, 8192);
    EXPECT_EQ(r->readData(block.data(), int(got.size()), 8192), 0);
    ASSERT_EQ(r->readData(block.data(), 0, 8192), 8192);
    EXPECT_EQ(block, whole.substr(0, 8192));
    // A read behind the cache that is not at 0 decodes forward from the start again.
    ASSERT_EQ(r->readData(block.data(), 20000, 8192), 8192);
    ASSERT_EQ(r->readData(block.data(), 10000, 100), 100);
    EXPECT_EQ(block.substr(0, 100), whole.substr(10000, 100));
    // A read ahead of the decoder skips what lies between.
    ASSERT_EQ(r->readData(block.data(), 60000, 100), 100);
    EXPECT_EQ(block.substr(0, 100), whole.substr(60000, 100));
}

TEST(OggReader, PlaysTheVorbisStreamOfAMultiplexedFile) {
    const std::vector<Packet> packets = encodeVorbis(2, 44100, 0.8, 500, 0.4);
    const std::string plain = readAll(*clipOf(pagesOf(packets, 9), OGG));
    // The other stream has the lower serial number, so it comes first in the decoder's map.
    const std::string muxed = makeMultiplexedOgg(packets, 9, 3);
    lang::Ptr<audio::AudioClip> clip = clipOf(muxed, OGG);
    EXPECT_EQ(clip->getChannels(), 2);
    EXPECT_EQ(readAll(*clip), plain);
}

TEST(OggReader, AFileCutMidPageEndsAtTheLastCompletePage) {
    const std::string ogg = makeOgg(2, 44100, 1.5, 440, 0.4);
    const std::string whole = readAll(*clipOf(ogg, OGG));
    const std::vector<size_t> pages = pageOffsets(ogg);
    ASSERT_GE(pages.size(), 6u);
    const size_t k = pages.size() - 3;
    const std::string cut = ogg.substr(0, (pages[k] + pages[k + 1]) / 2);
    const std::string got = readAll(*clipOf(cut, OGG));
    EXPECT_EQ(int64_t(got.size()) / 4, lastCompleteGranule(cut));
    EXPECT_LT(got.size(), whole.size());
    EXPECT_EQ(got, whole.substr(0, got.size()));
}

TEST(OggReader, RefusesFilesWithoutAVorbisStream) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"no stream at all", "OggS but nothing else", "OggDecoder::decodeHeader() active vorbis stream not set"},
        {"empty", "", "OggDecoder::decodeHeader() active vorbis stream not set"},
        {"headers cut", makeOgg(1, 8000, 0.5, 440, 0.3).substr(0, 40),
         "OggDecoder::decodeHeader() active vorbis stream not set"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openError(c.bytes, OGG), c.message) << c.name;
    }
}

// Links one after another play one after another, as libvorbisfile plays them; in a link that
// multiplexes Vorbis with another codec the Vorbis stream plays.
TEST(OggReader, AChainedFilePlaysEveryLink) {
    testing_support::TempDir dir;
    const std::string first = makeOgg(1, 22050, 0.5, 440, 0.3, 100);
    const std::string second = makeMultiplexedOgg(encodeVorbis(1, 22050, 0.4, 660, 0.3), 300, 200);
    const std::string third = makeOgg(1, 22050, 0.3, 880, 0.3, 400);
    const std::string plain = first + third + makeOgg(1, 22050, 0.2, 550, 0.3, 500);
    testing_support::writeFile(dir.file("chained.ogg"), plain);
    ASSERT_EQ(vorbisfileDecode(dir.file("chained.ogg")).size(), size_t(1.0 * 22050) * 2);
    const std::string expected = vorbisfileDecode(dir.file("chained.ogg"));
    const std::string plainGot = readAll(*clipOf(plain, OGG));
    EXPECT_EQ(plainGot.size(), expected.size());
    EXPECT_LE(maxDifference(plainGot, expected), 1);
    const std::string chained = first + second + third;
    const std::string got = readAll(*clipOf(chained, OGG));
    EXPECT_TRUE(got == readAll(*clipOf(first, OGG)) + readAll(*clipOf(second, OGG)) + readAll(*clipOf(third, OGG)));
    // Read in small blocks and restarted at 0, the chain reads the same.
    lang::Ptr<audio::AudioClip> clip = clipOf(chained, OGG);
    audio::AudioClipCursor cursor;
    char block[1000];
    for (int i = 0; i < 40; ++i) clip->read(block, sizeof block, cursor);
    cursor.rewind();
    std::string again;
    int n;
    while ((n = clip->read(block, sizeof block, cursor)) > 0) again.append(block, size_t(n));
    EXPECT_TRUE(again == got);
}

// The reader has one format: a link of another one, or one whose headers are damaged, ends the
// sound with an error, after all of the links before it.
TEST(OggReader, ALinkThatCannotPlayEndsTheSound) {
    std::vector<Packet> damaged = encodeVorbis(1, 22050, 0.5, 660, 0.3);
    damaged[2].data.resize(10);
    const struct {
        const char* name;
        std::string next;
        std::string message;
    } cases[] = {
        {"another format", makeOgg(2, 44100, 0.5, 660, 0.3, 200),
         "OggDecoder::read_packet() a chained link of 2 channels at 44100 Hz follows 1 channels at 22050 Hz"},
        {"damaged setup header", pagesOf(damaged, 200),
         "OggDecoder::read_headers() vorbis_synthesis_headerin() returned error code -133"},
    };
    const std::string first = makeOgg(1, 22050, 0.5, 440, 0.3, 100);
    const std::string alone = readAll(*clipOf(first, OGG));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lang::Ptr<audio::AudioReader> r = oggReader(first + c.next);
        std::string got, block(4096, '\0');
        try {
            int n;
            while ((n = r->readData(block.data(), int(got.size()), 4096)) > 0) got.append(block.data(), size_t(n));
            ADD_FAILURE() << "read to the end";
        } catch (const io::IOException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(got == alone);
    }
}

// Of two Vorbis streams side by side, the one whose beginning page comes first plays, whatever
// the serial numbers, as libvorbisfile plays it.
TEST(OggReader, OfTwoMultiplexedVorbisStreamsTheFirstPlays) {
    testing_support::TempDir dir;
    const std::vector<Packet> a = encodeVorbis(2, 44100, 0.6, 500, 0.4), b = encodeVorbis(1, 22050, 0.9, 700, 0.4);
    for (const auto& serials : {std::pair<int, int>{9, 3}, std::pair<int, int>{3, 9}}) {
        SCOPED_TRACE(serials.first);
        const std::string muxed = makeTwoVorbisOgg(a, serials.first, b, serials.second);
        testing_support::writeFile(dir.file("two.ogg"), muxed);
        const std::string expected = vorbisfileDecode(dir.file("two.ogg"));
        lang::Ptr<audio::AudioClip> clip = clipOf(muxed, OGG);
        EXPECT_EQ(clip->getChannels(), 2);
        EXPECT_EQ(clip->getSamplesPerSecond(), 44100);
        const std::string got = readAll(*clip);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_LE(maxDifference(got, expected), 1);
        EXPECT_TRUE(got == readAll(*clipOf(pagesOf(a, serials.first), OGG)));
    }
}

// A megabyte of beginning pages, of another codec or all Vorbis, keeps no state per page: opening
// fails with the usual message and the memory stays near the file's size.
TEST(OggReader, BeginningPagesCostNoMemoryEach) {
    const std::string identification = encodeVorbis(1, 8000, 0.1, 440, 0.3)[0].data;
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"another codec", beginningPages(1 << 20, "\x80" "other-codec header")},
        {"Vorbis identification only", beginningPages(1 << 20, identification)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::ChildUsage usage = testing_support::runInChild([&](std::string& message) {
            message = openError(c.file, OGG);
            return message == "OggDecoder::decodeHeader() active vorbis stream not set" ? 0 : 1;
        });
        EXPECT_TRUE(usage.exited);
        EXPECT_EQ(usage.result, 0) << usage.message;
        EXPECT_LT(usage.peakRiseKiB, 16 * 1024);
    }
}

// Two instances of one streamed clip each decode on their own.
TEST(OggReader, InstancesOfOneClipDoNotShareDecoding) {
    const std::string ogg = makeOgg(2, 44100, 1.0, 440, 0.4);
    const std::string whole = readAll(*clipOf(ogg, OGG));
    lang::Ptr<audio::AudioClip> clip = clipOf(ogg, OGG);
    audio::AudioClipCursor first, second;
    std::string a, b, block(8192, '\0');
    for (int i = 0; i < 10; ++i) a.append(block.data(), size_t(clip->read(block.data(), 8192, first)));
    // The second instance starts later, at 0, in the middle of the first one's reading.
    int n;
    while ((n = clip->read(block.data(), 8192, second)) > 0) {
        b.append(block.data(), size_t(n));
        a.append(block.data(), size_t(clip->read(block.data(), 8192, first)));
    }
    while ((n = clip->read(block.data(), 8192, first)) > 0) a.append(block.data(), size_t(n));
    EXPECT_EQ(a, whole);
    EXPECT_EQ(b, whole);
}

// Decoding in advance holds the PCM once: the memory it takes is the sound's size and little
// more, never a second copy.
TEST(OggReader, InMemoryClipsHoldTheirPcmOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory (and AddressSanitizer's quarantine of freed blocks) hide what the clip holds";
#endif
    const std::string ogg = makeOgg(2, 44100, 30.0, 440, 0.4);
    const testing_support::ChildUsage usage = testing_support::runInChild([&](std::string& message) {
        lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(ogg.data(), int(ogg.size())));
        lang::Ptr<audio::AudioClip> memory = audio::AudioClip::decodeToMemory(in, OGG);
        message = std::to_string(memory->getDataSize());
        return memory->getDataSize() == 30 * 44100 * 4 ? 0 : 1;
    });
    ASSERT_EQ(usage.result, 0) << usage.message;
    // Beside the PCM: the decoder's own state and the allocator's slack, a megabyte or so
    // whatever the length (a second copy would be another 5 MiB).
    const long pcmKiB = 30 * 44100 * 4 / 1024;
    EXPECT_LT(usage.peakRiseKiB, pcmKiB + 2048) << "PCM " << pcmKiB << " KiB";
}

// An Ogg clip decoded in advance holds the whole sound, not as many bytes as the file has.
TEST(OggReader, InMemoryClipsHoldTheWholeSound) {
    const std::string ogg = makeOgg(2, 44100, 2.0, 440, 0.4);
    const std::string whole = readAll(*clipOf(ogg, OGG));
    lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(ogg.data(), int(ogg.size())));
    lang::Ptr<audio::AudioClip> memory = audio::AudioClip::decodeToMemory(in, OGG);
    EXPECT_EQ(memory->getDataSize(), int(whole.size()));
    EXPECT_GT(whole.size(), ogg.size() * 5);
    EXPECT_EQ(memory->getChannels(), 2);
    EXPECT_EQ(memory->getSamplesPerSecond(), 44100);
    EXPECT_EQ(readAll(*memory), whole);
}

TEST(OggReader, FloatSamplesRoundAndClamp) {
    const struct {
        float in;
        int out;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.0f, 0},
                 {0.5f, 16384}, {-0.5f, -16383}, {1e30f, 32767}, {-1e30f, -32768}};
    for (const auto& c : cases) EXPECT_EQ(audio::OggDecoder::toSample(c.in), c.out) << c.in;
    EXPECT_EQ(audio::OggDecoder::toSample(std::numeric_limits<float>::quiet_NaN()), 0);
}
