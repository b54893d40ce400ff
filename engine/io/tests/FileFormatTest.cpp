/*
 * Checks how a file format id is found, from a name's extension alone or from a stream's first
 * bytes with the stream's name as fallback. The tables pair inputs with expected ids, and the
 * later tests pin down what detection does to the stream: its position is unchanged afterwards,
 * and a stream without a size is not read at all.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/FileFormat.h"
#include "engine/io/MemoryAliasInputStream.h"

namespace {

TEST(FileFormat, ByExtension) {
    // Only the part after the last dot counts, in either case: "a.b.jpg" gives 3. A missing, empty
    // or unlisted extension gives 0.
    const std::pair<const char*, int> cases[] = {
        {"photo.jpeg", 3},    {"PHOTO.JPG", 3}, {"a.b.jpg", 3}, {"noext", 0},   {"x.txt", 0},
        {"archive.tiff", 10}, {"a.TIF", 10},    {"s.webp", 16}, {"m.Ogg", 17},  {"a.", 0},
        {"x.tga", 2},         {"lvl.hgr", 14},  {"r.raw", 15},  {"UNKNOWN", 0}, {"f.unknown", 0},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(io::getFileFormat(name), id) << name;
    EXPECT_STREQ(io::getFileFormatName(3), "JPG");
    EXPECT_STREQ(io::getFileFormatName(10), "TIF");
    EXPECT_STREQ(io::getFileFormatName(0), "UNKNOWN");
    EXPECT_STREQ(io::getFileFormatName(17), "OGG");
    // An id outside the known formats still yields a printable name.
    EXPECT_STREQ(io::getFileFormatName(99), "UNKNOWN");
}

// One stream to detect: its bytes, its name and the wanted id. An empty name leaves no fallback,
// so the id must come from the bytes.
struct MagicCase {
    std::vector<unsigned char> head;
    const char* name;
    int expected;
};

// Builds a 12-byte RIFF header: the marker, four filler bytes where the length goes, then the
// four-character tag that tells the kinds apart.
std::vector<unsigned char> riff(const char* tag) {
    std::vector<unsigned char> v(12);
    const unsigned char head[8] = {'R', 'I', 'F', 'F', 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) v[static_cast<size_t>(i)] = head[i];
    for (int i = 0; i < 4; ++i) v[static_cast<size_t>(8 + i)] = static_cast<unsigned char>(tag[i]);
    return v;
}

TEST(FileFormat, ByMagicThenByName) {
    // Bytes win over the name: a JPEG start in "level.png" gives 3. The name decides when the
    // bytes match nothing, as with "PVR" followed by 4 instead of 3, or a RIFF tag that is not
    // listed.
    const MagicCase cases[] = {
        {{'B', 'M', 0, 0}, "x.png", 1},
        {{0xFF, 0xD8, 0xFF, 0xE0}, "level.png", 3},
        {{'D', 'D', 'S', ' '}, "", 4},
        {{'8', 'B', 'P', 'S'}, "", 5},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A}, "a.jpg", 6},
        {{'G', 'I', 'F', '8', '9', 'a'}, "", 9},
        {{'I', 'I', 0x2A, 0}, "", 10},
        {{'M', 'M', 0, 0x2A}, "", 10},
        {{'P', 'V', 'R', 3}, "", 11},
        {{'P', 'V', 'R', 4}, "t.tga", 2},
        {{0xFF, 0xFB, 0x90, 0x00}, "", 13},
        {{'I', 'D', '3', 4}, "", 13},
        {{'h', 'g', 'r', 'f'}, "", 14},
        {riff("WAVE"), "", 12},
        {riff("WEBP"), "", 16},
        {riff("AVI "), "clip.ogg", 17},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A'}, "x.wav", 12},  // second peek too short: by name
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A'}, "x.bin", 0},
        {{1, 2, 3}, "a.tga", 2},  // the peek needs 4 bytes
        {{}, "b.png", 6},
    };
    for (const auto& c : cases) {
        io::MemoryAliasInputStream s(c.head.data(), static_cast<int>(c.head.size()), c.name);
        EXPECT_EQ(io::detectFileFormat(s), c.expected) << "name " << c.name << " size " << c.head.size();
        EXPECT_EQ(s.available(), static_cast<int>(c.head.size())) << "position moved";
    }
}

// Reports no size: detection goes by name only and reads nothing.
class Sizeless : public io::ByteArrayInputStream {
public:
    Sizeless(const void* d, int n) : io::ByteArrayInputStream(d, n) {}
    int available() override { return -1; }
    int read(void* b, int n) override {
        ++reads;
        return io::ByteArrayInputStream::read(b, n);
    }
    std::string toString() override { return "sound.mp3"; }
    int reads = 0;
};

TEST(FileFormat, SizelessStreamByNameOnly) {
    unsigned char png[] = {0x89, 'P', 'N', 'G'};
    Sizeless s(png, 4);
    // The bytes are a PNG start, which would give 6; 13 can only come from the name "sound.mp3".
    EXPECT_EQ(io::detectFileFormat(s), 13);
    EXPECT_EQ(s.reads, 0);
}

TEST(FileFormat, AfterDetectionTheFirstBytesReadAgain) {
    // RIFF data makes detection peek a second time, further in, so this covers the rewind after
    // both peeks.
    std::vector<unsigned char> data = riff("WEBP");
    data.push_back('V');
    io::ByteArrayInputStream s(data.data(), static_cast<int>(data.size()));
    s.skip(0);
    EXPECT_EQ(io::detectFileFormat(s), 16);
    unsigned char head[5];
    ASSERT_EQ(s.read(head, 5), 5);
    EXPECT_EQ(head[0], 'R');
    // Index 4 is the first filler byte from riff(), right after the marker.
    EXPECT_EQ(head[4], 1);
}

}  // namespace
