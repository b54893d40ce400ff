/*
 * Builds small sound files in memory and checks how AudioReader parses WAV headers, how clips are
 * read through cursors and how a stream's format is detected. The reader tests share one path:
 * WavWriter or makeWav produces the bytes, wavReader wraps them in a stream and a reader, and what
 * comes back is compared with the pcmBytes pattern that went in. Refusals go through
 * audio_fixtures::openError and are compared with exact messages, so rewording an error breaks
 * them. Only the last test needs an outside program, sox, and it skips that part when sox cannot
 * be run.
 */
#include <gtest/gtest.h>

#include <string>

#include "AudioFixtures.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioFileFormat.h"
#include "engine/audio/AudioReader.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "engine/lang/Exception.h"
#include "testing/TempDir.h"
#include "testing/WavWriter.h"

using testing_support::WavWriter;

namespace {

lang::Ptr<io::InputStream> streamOf(const std::string& bytes) {
    // WAV bytes contain zeros, so the length comes from the string's size and not from a
    // terminator.
    return lang::Ptr<io::InputStream>(new io::ByteArrayInputStream(bytes.data(), int(bytes.size())));
}

lang::Ptr<audio::AudioReader> wavReader(const std::string& bytes) {
    return lang::Ptr<audio::AudioReader>(new audio::AudioReader(streamOf(bytes), audio::AudioReader::WAV));
}

// The WAVE_FORMAT_EXTENSIBLE tail of a fmt chunk: its size, valid bits, a channel mask and the
// sub-format GUID whose first two bytes give the encoding (1 PCM, 3 float).
std::string extensible(int validBits, int encoding, uint32_t mask = 0) {
    // The leading 22 is the size of what follows it: 2 bytes of valid bits, 4 of mask, 2 of
    // encoding and 14 for the rest of the GUID. The literal needs its explicit length, because it
    // starts with a zero byte and would otherwise become an empty string.
    return WavWriter::le16(22) + WavWriter::le16(validBits) + WavWriter::le32(mask) + WavWriter::le16(encoding) +
           std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

std::string pcmBytes(int n) {
    std::string s(size_t(n), '\0');
    // The step 7 is odd, so the pattern (3, 10, 17 and so on) runs through all 256 byte values
    // before it repeats. Data taken from an offset that is wrong by fewer than 256 bytes therefore
    // differs in every position.
    for (int i = 0; i < n; ++i) s[size_t(i)] = char(i * 7 + 3);
    return s;
}

}  // namespace

// Chunk layouts that open, with where the data must be found.
TEST(WavReader, OpensChunkLayouts) {
    const std::string pcm = pcmBytes(1001);
    // Expected offsets are sums of whole chunks: 12 bytes of RIFF header, then 8 bytes of chunk
    // header before each payload. The plain file gives 12 + (8 + 16) + 8 = 44. The 3-byte LIST
    // takes 8 + 3 + 1 pad = 12, which moves the data to 56. A file that ends without a data chunk
    // is no error: it opens with offset and size 0.
    struct Case {
        const char* name;
        std::string file;
        int dataOffset;
        int dataSize;
    } cases[] = {
        {"plain", WavWriter().fmt(1, 2, 22050, 16).data(pcm).bytes(), 44, 1001},
        {"chunks around fmt", WavWriter().chunk("LIST", "abcd").fmt(1, 2, 22050, 16).chunk("fact", "12345678").data(pcm).bytes(),
         12 + 12 + 24 + 16 + 8, 1001},
        // An odd chunk is followed by its pad byte (RIFF); the data comes after it.
        {"odd chunk padded", WavWriter().fmt(1, 2, 22050, 16).chunk("LIST", "abc").data(pcm).bytes(), 12 + 24 + 12 + 8, 1001},
        // A WAVEFORMATEX tail and an fmt chunk longer than the reader's 128-byte buffer.
        {"fmt with extension", WavWriter().fmt(1, 2, 22050, 16, std::string("\0\0", 2)).data(pcm).bytes(), 12 + 26 + 8, 1001},
        {"oversize fmt", WavWriter().fmt(1, 2, 22050, 16, std::string(300, 'x')).data(pcm).bytes(), 12 + 324 + 8, 1001},
        // A data chunk claiming more than the file holds plays what is there.
        {"data size past the end", WavWriter().fmt(1, 2, 22050, 16).rawChunk("data", 0xFFFFFFF0u, pcm).bytes(), 44, 1001},
        {"no data chunk", WavWriter().fmt(1, 2, 22050, 16).chunk("LIST", "ab").bytes(), 0, 0},
        {"chunk past the end", WavWriter().fmt(1, 2, 22050, 16).rawChunk("LIST", 0x7FFFFFFFu, "ab").bytes(), 0, 0},
        {"header only", WavWriter().bytes(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lang::Ptr<audio::AudioReader> r = wavReader(c.file);
        EXPECT_EQ(r->getDataOffset(), c.dataOffset);
        EXPECT_EQ(r->getDataSize(), c.dataSize);
        // The header-only file has no fmt chunk, so the format fields are compared only where
        // there is data.
        if (c.dataSize == 0) continue;
        EXPECT_EQ(r->getFormatTag(), 1);
        EXPECT_EQ(r->getChannels(), 2);
        EXPECT_EQ(r->getSamplesPerSecond(), 22050);
        // 22050 frames a second of 4 bytes each (2 channels of 2 bytes).
        EXPECT_EQ(r->getBytesPerSecond(), 88200);
        EXPECT_EQ(r->getBlockAlign(), 4);
        EXPECT_EQ(r->getBitsPerSample(), 16);
        std::string back(size_t(c.dataSize), '\0');
        // Asks for 50 bytes more than the buffer holds, so the read must stop at the data size.
        // 1001 bytes are 250 frames and 1 byte: the partial last frame is returned too.
        EXPECT_EQ(r->readData(back.data(), 0, c.dataSize + 50), c.dataSize);
        EXPECT_EQ(back, pcm);
    }
}

TEST(WavReader, RefusesBadHeaders) {
    // The block aligns in the messages are channels * bits / 8 in a 16-bit field: 65535 channels
    // of 16 bits give 131070, which wraps to 65534, and 2 channels of 12 bits give 3. In the
    // "block align off" case the byte rate fits (8000 * 4 = 32000), so only the stored 3 disagrees
    // with the expected 4. Three stray bytes after the RIFF header are a failed read, whereas a
    // file that ends exactly there opens.
    struct Case {
        const char* name;
        std::string file;
        std::string message;
    } cases[] = {
        {"data before fmt", WavWriter().data(pcmBytes(10)).fmt(1, 1, 8000, 8).bytes(),
         "Missing fmt chunk before data chunk in wav file"},
        {"float samples", WavWriter().fmt(3, 1, 8000, 32).data(pcmBytes(8)).bytes(),
         "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x3"},
        {"not RIFF", "RIFX" + WavWriter::le32(4) + "WAVE", "Only RIFF/WAVE sounds are currently supported"},
        {"not WAVE", "RIFF" + WavWriter::le32(4) + "AVI ", "Only RIFF/WAVE sounds are currently supported"},
        {"short header", "RIFF", "Failed to read 12 bytes from ByteArrayInputStream"},
        {"cut chunk header", WavWriter().bytes() + "fmt", "Failed to read 8 bytes from ByteArrayInputStream"},
        {"cut fmt chunk", "RIFF" + WavWriter::le32(40) + "WAVEfmt " + WavWriter::le32(16) + "\x01",
         "Failed to read 16 bytes from ByteArrayInputStream"},
        // Format fields that describe no playable PCM.
        {"no channels", WavWriter().fmt(1, 0, 22050, 16).data(pcmBytes(8)).bytes(),
         "Unsupported WAV format: 0 channels, 16 bits, 22050 Hz, block align 0"},
        {"65535 channels", WavWriter().fmt(1, 65535, 22050, 16).data(pcmBytes(8)).bytes(),
         "Unsupported WAV format: 65535 channels, 16 bits, 22050 Hz, block align 65534"},
        {"no bits", WavWriter().fmt(1, 2, 22050, 0).data(pcmBytes(8)).bytes(),
         "Unsupported WAV format: 2 channels, 0 bits, 22050 Hz, block align 0"},
        {"12 bits", WavWriter().fmt(1, 2, 22050, 12).data(pcmBytes(8)).bytes(),
         "Unsupported WAV format: 2 channels, 12 bits, 22050 Hz, block align 3"},
        {"no rate", WavWriter().fmt(1, 2, 0, 16).data(pcmBytes(8)).bytes(),
         "Unsupported WAV format: 2 channels, 16 bits, 0 Hz, block align 4"},
        {"block align off", WavWriter().chunk("fmt ", WavWriter::le16(1) + WavWriter::le16(2) + WavWriter::le32(8000) +
                                                         WavWriter::le32(32000) + WavWriter::le16(3) + WavWriter::le16(16))
                                .data(pcmBytes(8)).bytes(),
         "Unsupported WAV format: 2 channels, 16 bits, 8000 Hz, block align 3"},
        // WAVE_FORMAT_EXTENSIBLE takes its encoding from its sub-format.
        {"extensible float", WavWriter().fmt(0xFFFE, 2, 8000, 32, extensible(32, 3)).data(pcmBytes(16)).bytes(),
         "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0x3"},
        {"extensible cut short", WavWriter().fmt(0xFFFE, 2, 8000, 16, WavWriter::le16(0)).data(pcmBytes(16)).bytes(),
         "WAV was not PCM! RIFF AudioEncoding TwoCC value: 0xfffe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(audio_fixtures::openError(c.file, audio::AudioReader::WAV), c.message) << c.name;
    }
}

TEST(WavReader, ReadsAreBoundedByTheData) {
    const std::string pcm = pcmBytes(1000);
    // The extra text lies directly behind the data, so a read that ran past the chunk would return
    // it.
    lang::Ptr<audio::AudioReader> r = wavReader(testing_support::makeWav(1, 8000, 8, pcm) + "trailing bytes");
    char buffer[200];
    // 1000 - 990 leaves 10 bytes of the 100 asked for.
    EXPECT_EQ(r->readData(buffer, 990, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), pcm.substr(990));
    // An offset at the end, beyond it or below zero yields 0 bytes and no exception.
    EXPECT_EQ(r->readData(buffer, 1000, 100), 0);
    EXPECT_EQ(r->readData(buffer, 5000, 100), 0);
    EXPECT_EQ(r->readData(buffer, -1, 100), 0);
}

TEST(WavReader, TwoCursorsReadTheirOwnPositions) {
    const std::string pcm = pcmBytes(4000);
    // 12 is the WAV code that the detection test below also expects.
    lang::Ptr<audio::AudioClip> clip = audio_fixtures::clipOf(testing_support::makeWav(2, 44100, 16, pcm), 12);
    audio::AudioClipCursor a, b;
    char block[300];
    std::string gotA, gotB;
    // Cursor a asks for 20 * 300 = 6000 bytes and gets all 4000: 13 full reads, one of 100, then
    // zeros. Cursor b reads on odd turns only, 10 * 170 = 1700 bytes. Were the position shared
    // through the clip, each would skip what the other had read. 170 is not a multiple of the
    // 4-byte frame, so reads may also split a frame.
    for (int i = 0; i < 20; ++i) {
        gotA.append(block, size_t(clip->read(block, 300, a)));
        if (i % 2) gotB.append(block, size_t(clip->read(block, 170, b)));
    }
    EXPECT_EQ(gotA, pcm.substr(0, gotA.size()));
    EXPECT_EQ(gotB, pcm.substr(0, gotB.size()));
    EXPECT_EQ(gotA.size(), 4000u);
    EXPECT_EQ(gotB.size(), 1700u);
}

TEST(WavReader, RawClipsTakeTheirConfiguration) {
    const std::string pcm = pcmBytes(1000);
    // The arguments are channels, bits and rate; block align 1 * 8 / 8 = 1 and 8000 bytes a second
    // are derived from them.
    audio::AudioClip clip(pcm.data(), int(pcm.size()), audio::AudioConfiguration(1, 8, 8000));
    EXPECT_EQ(clip.getFormatTag(), 1);
    EXPECT_EQ(clip.getBlockAlign(), 1);
    EXPECT_EQ(clip.getBytesPerSecond(), 8000);
    EXPECT_EQ(clip.getDataSize(), 1000);
    EXPECT_EQ(audio_fixtures::readAll(clip, 333), pcm);
}

// Nothing unrecognised plays as raw PCM: an unknown format is refused; "OggS" is recognised.
TEST(WavReader, UnknownFormatsAreRefused) {
    // The pattern starts with 3, 10, 17, which matches no signature, so detection below gives 0
    // for it.
    const std::string noise = pcmBytes(500);
    for (int format : {0, 6, 15, 99, -1}) {
        EXPECT_EQ(audio_fixtures::openError(noise, format),
                  "Unsupported audio file format while reading ByteArrayInputStream")
            << format;
    }
    struct Case {
        std::string bytes;
        int format;
    } detections[] = {
        {audio_fixtures::makeOgg(1, 8000, 0.1, 440, 0.3), 17},
        {testing_support::makeWav(1, 8000, 8, noise), 12},
        {"ID3" + noise, 13},
        {"\xFF\xFB" + noise, 13},
        {noise, 0},
        {"Og", 0},
    };
    for (const auto& c : detections) {
        io::ByteArrayInputStream in(c.bytes.data(), int(c.bytes.size()));
        EXPECT_EQ(audio::detectAudioFormat(in), c.format);
        // Detection must leave the stream where it was, so that a reader can then start from the
        // first byte. This holds for the 2-byte input as well, which is too short for a full
        // signature.
        EXPECT_EQ(in.available(), int(c.bytes.size()));
    }
}

// WAVE_FORMAT_EXTENSIBLE PCM reads as PCM: our own 16-bit stereo file, and what sox writes for
// 24 bits on three channels.
TEST(WavReader, ReadsExtensiblePcm) {
    const std::string pcm = pcmBytes(1000);
    lang::Ptr<audio::AudioReader> r =
        wavReader(WavWriter().fmt(0xFFFE, 2, 22050, 16, extensible(16, 1, 3)).data(pcm).bytes());
    // The tag reported is the sub-format's 1, not the 0xFFFE stored in the header.
    EXPECT_EQ(r->getFormatTag(), 1);
    EXPECT_EQ(r->getChannels(), 2);
    EXPECT_EQ(r->getBitsPerSample(), 16);
    EXPECT_EQ(r->getSamplesPerSecond(), 22050);
    EXPECT_EQ(r->getBlockAlign(), 4);
    std::string back(pcm.size(), '\0');
    EXPECT_EQ(r->readData(back.data(), 0, int(back.size())), 1000);
    EXPECT_EQ(back, pcm);

    testing_support::TempDir dir;
    // Skipping here ends the test, but the checks above have already run.
    if (audio_fixtures::runProgram({"sox", "-n", "-b", "24", "-c", "3", "-r", "22050", dir.file("s.wav"), "synth", "0.1",
                                    "sine", "440"}) != 0)
        GTEST_SKIP() << "no sox";
    // The headerless conversion gives the sample bytes as sox itself reads them, a reference
    // independent of this reader.
    ASSERT_EQ(audio_fixtures::runProgram({"sox", dir.file("s.wav"), "-t", "raw", dir.file("s.raw")}), 0);
    const std::string file = testing_support::readFile(dir.file("s.wav"));
    // Offset 20 is the format tag, after 12 bytes of RIFF header and 8 of chunk header; FE FF is
    // 0xFFFE in little-endian order. Without that tag the rest would not exercise the extensible
    // path.
    ASSERT_EQ(file.substr(20, 2), std::string("\xFE\xFF", 2));
    lang::Ptr<audio::AudioReader> s = wavReader(file);
    EXPECT_EQ(s->getChannels(), 3);
    EXPECT_EQ(s->getBitsPerSample(), 24);
    // 3 channels of 3 bytes.
    EXPECT_EQ(s->getBlockAlign(), 9);
    const std::string raw = testing_support::readFile(dir.file("s.raw"));
    EXPECT_EQ(s->getDataSize(), int(raw.size()));
    std::string got(raw.size(), '\0');
    EXPECT_EQ(s->readData(got.data(), 0, int(got.size())), int(raw.size()));
    // A plain comparison keeps a mismatch from printing both binary strings.
    EXPECT_TRUE(got == raw);
}
