/*
 * Checks MP3 decoding through AudioReader and AudioClip, in part against mpg123's output for the
 * same file. The fixture writes a sine WAV, has lame encode it and returns the bytes, while the
 * encoded file stays in the fixture's directory for mpg123Decode() to read. Other tests cover
 * seeking back, refusal of bad input, the count of live readers and a format change in mid-stream.
 * Tests that need lame skip themselves when it yields nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "AudioFixtures.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioFileFormat.h"
#include "engine/audio/AudioReader.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "testing/TempDir.h"
#include "testing/WavWriter.h"

using namespace audio_fixtures;

namespace {

constexpr int MP3 = audio::AudioReader::MP3;

class Mp3Reader : public ::testing::Test {
protected:
    // An MP3 of a sine made by lame from a WAV we wrote; empty when lame is missing.
    std::string encode(int channels, int rate, double seconds, const std::vector<std::string>& options = {},
                       double frequency = 440) {
        const std::string wav = dir.file("in.wav"), mp3 = dir.file("out.mp3");
        testing_support::writeFile(wav, testing_support::makeWav(channels, rate, 16,
                                                                 testing_support::sinePcm16(channels, rate, frequency,
                                                                                            seconds, 0.4)));
        // Each call writes to the same out.mp3, so a comparison with mpg123Decode() has to come
        // before the next encode(). Failure is reported as an empty string because GTEST_SKIP()
        // returns from the function it stands in, and so belongs in the test body.
        if (!lameEncode(wav, mp3, options)) return "";
        return testing_support::readFile(mp3);
    }
    testing_support::TempDir dir;
};

}  // namespace

TEST_F(Mp3Reader, DecodesAsMpg123Does) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::string mp3 = encode(channels, 44100, 1.2);
        if (mp3.empty()) GTEST_SKIP() << "no lame";
        lang::Ptr<audio::AudioClip> clip = clipOf(mp3, MP3);
        EXPECT_EQ(clip->getChannels(), channels);
        EXPECT_EQ(clip->getSamplesPerSecond(), 44100);
        EXPECT_EQ(clip->getBitsPerSample(), 16);
        EXPECT_EQ(clip->getDataSize(), -1);
        EXPECT_EQ(clip->getFormatTag(), 0);
        const std::string got = readAll(*clip);
        // 1.2 s of mono 16-bit sound is 1.2 * 44100 * 2 = 105840 bytes, so even the smaller case
        // clears this floor, which keeps two empty results from passing as equal.
        EXPECT_GT(got.size(), 100000u);
        EXPECT_TRUE(got == mpg123Decode(dir.file("out.mp3")));
    }
}

TEST_F(Mp3Reader, TaggedAndLowRateFilesDecode) {
    const std::string tagged = encode(2, 44100, 0.5, {"--add-id3v2", "--tt", "tone"});
    if (tagged.empty()) GTEST_SKIP() << "no lame";
    // Proves that lame wrote the tag; otherwise the checks below could pass on an untagged file.
    ASSERT_EQ(tagged.substr(0, 3), "ID3");
    io::ByteArrayInputStream probe(tagged.data(), int(tagged.size()));
    EXPECT_EQ(audio::detectAudioFormat(probe), MP3);
    EXPECT_TRUE(readAll(*clipOf(tagged, MP3)) == mpg123Decode(dir.file("out.mp3")));
    const std::string low = encode(1, 22050, 0.5);
    lang::Ptr<audio::AudioClip> clip = clipOf(low, MP3);
    EXPECT_EQ(clip->getSamplesPerSecond(), 22050);
    EXPECT_TRUE(readAll(*clip) == mpg123Decode(dir.file("out.mp3")));
}

TEST_F(Mp3Reader, ReadingPositionZeroAgainSeeksBack) {
    const std::string mp3 = encode(2, 44100, 1.0);
    if (mp3.empty()) GTEST_SKIP() << "no lame";
    const std::string whole = readAll(*clipOf(mp3, MP3));
    lang::Ptr<io::InputStream> in(new io::ByteArrayInputStream(mp3.data(), int(mp3.size())));
    audio::AudioReader r(in, MP3);
    std::string block(8192, '\0');
    int at = 0;
    for (int i = 0; i < 12; ++i) at += r.readData(block.data(), at, 8192);
    // 12 * 8192 = 98304 bytes, short of the 176400 in one second of 16-bit stereo, so every read
    // is full and the reader is well past 0 when asked for 0 again.
    ASSERT_EQ(at, 12 * 8192);
    ASSERT_EQ(r.readData(block.data(), 0, 8192), 8192);
    EXPECT_TRUE(block == whole.substr(0, 8192));
}

TEST_F(Mp3Reader, RefusesWhatIsNotMp3) {
    const std::string cases[] = {"", "ID3", std::string(5000, '\0'), "\xFF\xFB" + std::string(3000, 'x')};
    for (const std::string& bytes : cases)
        EXPECT_EQ(openError(bytes, MP3), "Failed to read MP3 header while reading ByteArrayInputStream") << bytes.size();
    // Failed opens leave no reader behind.
    EXPECT_EQ(audio::AudioReader::getMp3ReaderCount(), 0);
}

TEST_F(Mp3Reader, ReadersAreCounted) {
    const std::string mp3 = encode(1, 44100, 0.3);
    if (mp3.empty()) GTEST_SKIP() << "no lame";
    {
        lang::Ptr<audio::AudioClip> a = clipOf(mp3, MP3), b = clipOf(mp3, MP3);
        EXPECT_EQ(audio::AudioReader::getMp3ReaderCount(), 2);
        // Each playing instance decodes with a reader of its own.
        audio::AudioClipCursor cursor;
        char block[100];
        a->read(block, 100, cursor);
        EXPECT_EQ(audio::AudioReader::getMp3ReaderCount(), 3);
    }
    // Leaving the block destroys both clips and the cursor, and the three readers must go with
    // them.
    EXPECT_EQ(audio::AudioReader::getMp3ReaderCount(), 0);
}

// Two files joined end to end, the second of another rate and channel count: the second is
// converted to the first one's format and plays at its own pitch for its own length.
TEST_F(Mp3Reader, AFormatChangeInTheStreamIsConverted) {
    const std::string first = encode(2, 44100, 0.5);
    if (first.empty()) GTEST_SKIP() << "no lame";
    const std::string second = encode(1, 22050, 0.5, {}, 660);
    const size_t firstBytes = readAll(*clipOf(first, MP3)).size(), secondBytes = readAll(*clipOf(second, MP3)).size();
    lang::Ptr<audio::AudioClip> clip = clipOf(first + second, MP3);
    EXPECT_EQ(clip->getChannels(), 2);
    EXPECT_EQ(clip->getSamplesPerSecond(), 44100);
    const std::string got = readAll(*clip);
    // Twice the frames of the second part, each of two channels.
    EXPECT_NEAR(double(got.size()), double(firstBytes + 4 * secondBytes), 4 * 1152.0);
    ASSERT_GT(got.size(), firstBytes + 80000);
    // Skipping 20000 bytes (5000 stereo frames, about 0.11 s) keeps the joint out of the
    // measurement. The window ends at 20000 + 60000 = 80000 bytes into the second part, which the
    // assertion above guarantees to exist.
    const std::vector<int16_t> tail = samplesOf(got.substr(firstBytes + 20000, 60000));
    for (int channel : {0, 1}) {
        // Samples passed on without rate conversion would sound at 1320 Hz, far outside the
        // tolerance of 10.
        const Tone tone = findTone(tail, 2, channel, 44100);
        EXPECT_NEAR(tone.frequency, 660, 10) << channel;
    }
}
