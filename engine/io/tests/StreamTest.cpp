/*
 * Tests the io streams on data in memory: the byte-array, alias and zip-entry inputs, the
 * forwarding base classes, the big-endian DataInputStream, and the helpers readAll, readAllText
 * and copyStream. Much of the data comes from counting(), where a byte's value follows from its
 * position, so a wrong offset shows up as a wrong value. Two small streams defined here log the
 * length of reads and writes, which lets tests pin the pattern of calls as well as the bytes.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/DataInputStream.h"
#include "engine/io/IOException.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/Streams.h"
#include "engine/io/ZipEntryInputStream.h"
#include "engine/lang/Ptr.h"

namespace {

// Takes ints so that values such as 0xFF and characters can stand in one list without casts.
std::vector<unsigned char> bytes(std::initializer_list<int> values) {
    std::vector<unsigned char> v;
    for (int b : values) v.push_back(static_cast<unsigned char>(b));
    return v;
}

// Byte i is i * 7 modulo 256, so the pattern repeats only after 256 bytes. Byte 95, for example,
// is 665 - 512 = 153.
std::vector<unsigned char> counting(int n) {
    std::vector<unsigned char> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7);
    return v;
}

// A stream that cannot tell its size and records the length of every read.
// A stream that cannot tell its size (as a pipe), optionally delivering at
// most `piece` bytes a read; `announce` is what available() says.
class SizelessStream : public io::InputStream {
public:
    // The inner stream copies the bytes, so the by-value argument may end with the constructor. By
    // default a piece of 0 means no cap, and -1 tells callers that the size is unknown.
    explicit SizelessStream(std::vector<unsigned char> data, int piece = 0, int announce = -1)
        : inner_(data.data(), static_cast<int>(data.size())), piece_(piece), announce_(announce) {}
    int read(void* buffer, int length) override {
        // Only a request larger than the piece is cut down; a smaller one goes through as it is.
        int n = inner_.read(buffer, piece_ > 0 && length > piece_ ? piece_ : length);
        // Logs what was delivered, not what was asked for, so the read that finds the end appears
        // as 0.
        reads.push_back(n);
        return n;
    }
    int skip(int count) override { return inner_.skip(count); }
    bool seek(int offset, int whence) override { return inner_.seek(offset, whence); }
    int available() override { return announce_; }
    std::string toString() override { return "sizeless"; }
    std::vector<int> reads;

private:
    io::ByteArrayInputStream inner_;
    int piece_;
    int announce_;
};

// Records every write's length.
class RecordingOutput : public io::OutputStream {
public:
    void write(const void* data, int length) override {
        // Empty writes are logged too, which is how the closing write of copyStream becomes
        // visible.
        writes.push_back(length);
        const auto* b = static_cast<const unsigned char*>(data);
        content.insert(content.end(), b, b + length);
    }
    std::string toString() override { return "recording"; }
    std::vector<int> writes;
    std::vector<unsigned char> content;
};

// Expects 100 bytes with the position at the start, and leaves the stream at its end. Being a
// template, it puts the same demands on the copying and the aliasing stream.
template <class Stream>
void checkMemoryStream(Stream& s) {
    // 100 bytes of counting data
    char buf[16];
    EXPECT_EQ(s.skip(95), 95);
    // Only 5 bytes are left after skipping 95, so the read is short. At the end a read gives 0 and
    // does not throw.
    EXPECT_EQ(s.read(buf, 10), 5);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), static_cast<unsigned char>(95 * 7));
    EXPECT_EQ(s.available(), 0);
    EXPECT_EQ(s.read(buf, 10), 0);

    // Whence 0 counts from the start, 1 from the current position and 2 from the end. Targets
    // outside the data are clamped: -5 from the start lands on 0, and 10 past the end lands on
    // 100. Going back 30 from there leaves 30 bytes.
    EXPECT_TRUE(s.seek(-5, 0));
    EXPECT_EQ(s.available(), 100);
    EXPECT_TRUE(s.seek(10, 2));
    EXPECT_EQ(s.available(), 0);
    EXPECT_TRUE(s.seek(-30, 1));
    EXPECT_EQ(s.available(), 30);
    // An unknown whence still returns true but leaves the position alone.
    EXPECT_TRUE(s.seek(3, 7));
    EXPECT_EQ(s.available(), 30);
    EXPECT_TRUE(s.seek(0, 0));
    // The result is the distance really moved, not the count asked for.
    EXPECT_EQ(s.skip(1000), 100);
    EXPECT_EQ(s.skip(1), 0);
}

TEST(MemoryStreams, ReadSkipSeekClampToTheData) {
    auto data = counting(100);
    io::ByteArrayInputStream copy(data.data(), 100);
    checkMemoryStream(copy);
    io::MemoryAliasInputStream alias(data.data(), 100, "alias");
    checkMemoryStream(alias);
}

TEST(MemoryStreams, NamesAndData) {
    io::ByteArrayInputStream empty;
    EXPECT_EQ(empty.toString(), "ByteArrayInputStream");
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(io::MemoryAliasInputStream(nullptr, 0, "").toString(), "MemoryAliasInputStream");
    EXPECT_EQ(io::MemoryAliasInputStream(nullptr, 0, "mem").toString(), "mem");

    // A length without data gives that many zero bytes, whereas the default constructor above has
    // no buffer at all.
    io::ByteArrayInputStream nullData(nullptr, 4);
    EXPECT_EQ(nullData.available(), 4);
    ASSERT_NE(nullData.getData(), nullptr);
    EXPECT_EQ(nullData.getData()[3], 0);

    // setData resizes, zero-fills without data, rewinds.
    const char abc[] = "abc";
    io::ByteArrayInputStream s(abc, 3);
    // Moves the position first, so that the 5 bytes available after setData prove the rewind;
    // without it only 3 would be left.
    s.skip(2);
    s.setData(nullptr, 5);
    EXPECT_EQ(s.available(), 5);
    s.setData(abc, 2);
    EXPECT_EQ(io::readAllText(s), "ab");
}

TEST(MemoryStreams, CopyOfAnotherStreamTakesItsName) {
    auto data = counting(50);
    io::MemoryAliasInputStream src(data.data(), 50, "level.bin");
    // The copy starts at the source's current position: 40 of the 50 bytes remain, and the first
    // of them is data[10].
    src.skip(10);
    io::ByteArrayInputStream copy(&src);
    EXPECT_EQ(copy.toString(), "level.bin");
    EXPECT_EQ(copy.available(), 40);
    EXPECT_EQ(copy.getData()[0], data[10]);
}

TEST(MemoryStreams, CopyOfOwnDataOutlivesTheSource) {
    // Allocated on the heap so that the source can be freed while the copy lives on. The last byte
    // is then 7 * 7 = 49.
    auto* data = new std::vector<unsigned char>(counting(8));
    io::ByteArrayInputStream copy(data->data(), 8);
    delete data;
    EXPECT_EQ(copy.getData()[7], static_cast<unsigned char>(49));
}

TEST(OutputStreams, ByteArrayOutputAppends) {
    // The 4 is no limit and adds no content: six bytes go in and exactly those come out.
    io::ByteArrayOutputStream out(4);
    out.write("ab", 2);
    out.write("", 0);
    out.write("cdef", 4);
    EXPECT_EQ(std::string(out.getBuffer()->begin(), out.getBuffer()->end()), "abcdef");
    EXPECT_EQ(out.toString(), "ByteArrayOutputStream");
}

TEST(Forwarding, ProxyForwardsEverythingToTarget) {
    auto data = counting(20);
    io::MemoryAliasInputStream target(data.data(), 20, "target.bin");
    // The target is a local variable passed by plain pointer, so the proxy must not delete it. The
    // proxy has no position of its own, and skipping through it moves the target.
    lang::Ptr<io::InputStream> proxy(new io::InputStream(&target));
    EXPECT_EQ(proxy->toString(), "target.bin");
    EXPECT_EQ(proxy->skip(5), 5);
    EXPECT_EQ(target.available(), 15);
    EXPECT_EQ(proxy->available(), 15);
    EXPECT_TRUE(proxy->seek(0, 0));
    EXPECT_EQ(io::readAll(*proxy), data);
}

TEST(Forwarding, OwnedSourceIsKeptAlive) {
    auto data = counting(3);
    lang::Ptr<io::InputStream> outer;
    {
        lang::Ptr<io::InputStream> inner(new io::ByteArrayInputStream(data.data(), 3));
        // The inner pointer ends with this scope, so the outer stream has to hold its own
        // reference for the reads that follow.
        outer = new io::InputStream(inner);
    }
    EXPECT_EQ(outer->toString(), "ByteArrayInputStream");
    EXPECT_EQ(io::readAll(*outer), data);
}

TEST(Forwarding, StreamWithNothingBehindItThrows) {
    // A base stream without a target throws on use; it does not behave like an empty one.
    io::InputStream nothing;
    char b;
    EXPECT_THROW(nothing.read(&b, 1), io::IOException);
    io::OutputStream nowhere;
    EXPECT_THROW(nowhere.write(&b, 1), io::IOException);
}

// The expected value is a long long so that results of every kind fit one table; kind selects the
// read method.
struct TypedCase {
    std::vector<unsigned char> input;
    long long expected;
    int kind;  // 0 short, 1 ubyte, 2 byte, 3 int, 4 long, 5 bool
};

TEST(DataInputStream, BigEndianValues) {
    // The most significant byte comes first: 00 00 01 00 is 256. The same FF reads as 255 unsigned
    // and as -1 signed, FF FE as a short is -2, and a nonzero byte such as 02 reads as true.
    const TypedCase cases[] = {
        {bytes({0xFF, 0xFE}), -2, 0},
        {bytes({0x7F, 0xFF}), 32767, 0},
        {bytes({0xFF}), 255, 1},
        {bytes({0xFF}), -1, 2},
        {bytes({0x00, 0x00, 0x01, 0x00}), 256, 3},
        {bytes({0x80, 0x00, 0x00, 0x00}), -2147483647LL - 1, 3},
        {bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}), 0x0102030405060708LL, 4},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}), -2, 4},
        {bytes({0x02}), 1, 5},
        {bytes({0x00}), 0, 5},
    };
    for (const auto& c : cases) {
        io::ByteArrayInputStream s(c.input.data(), static_cast<int>(c.input.size()));
        io::DataInputStream in(&s);
        long long got = 0;
        switch (c.kind) {
            case 0:
                got = in.readShort();
                break;
            case 1:
                got = in.readUnsignedByte();
                break;
            case 2:
                got = in.readByte();
                break;
            case 3:
                got = in.readInt();
                break;
            case 4:
                got = in.readLong();
                break;
            case 5:
                got = in.readBoolean();
                break;
        }
        EXPECT_EQ(got, c.expected) << "kind " << c.kind;
        // Each read must use up exactly the bytes of its type.
        EXPECT_EQ(s.available(), 0);
    }
}

TEST(DataInputStream, FloatIsTheBitsOfAnIEEESingle) {
    // 3F800000 is 1.0 in IEEE single precision, and C0490FDB is the single closest to minus pi.
    auto b = bytes({0x3F, 0x80, 0x00, 0x00, 0xC0, 0x49, 0x0F, 0xDB});
    io::ByteArrayInputStream s(b.data(), 8);
    io::DataInputStream in(&s);
    EXPECT_EQ(in.readFloat(), 1.0f);
    EXPECT_FLOAT_EQ(in.readFloat(), -3.14159265f);
}

TEST(DataInputStream, StringsKeepEveryByte) {
    // Three raw bytes with a zero inside, then a two-byte length of 3 with its text, then a length
    // of 0, then one byte left over. The lengths count bytes, not characters: C3 A9 is a single
    // character but counts as two.
    auto b = bytes({'a', 0, 'b', 0x00, 0x03, 'x', 0xC3, 0xA9, 0x00, 0x00, 'z'});
    io::ByteArrayInputStream s(b.data(), static_cast<int>(b.size()));
    io::DataInputStream in(&s);
    EXPECT_EQ(in.readString(3), std::string("a\0b", 3));
    EXPECT_EQ(in.readString(0), "");
    // A zero or negative length gives an empty string and reads nothing; otherwise the readUTF
    // below would start at the wrong place.
    EXPECT_EQ(in.readString(-4), "");
    EXPECT_EQ(in.readUTF(), "x\xC3\xA9");
    EXPECT_EQ(in.readUTF(), "");
    EXPECT_EQ(s.available(), 1);
}

TEST(DataInputStream, ReadUTFIntoBuffer) {
    // Four bytes of text and the terminating zero just fill the buffer of 5. The second string has
    // five bytes and would need 6.
    auto b = bytes({0x00, 0x04, 'a', 'b', 'c', 'd', 0x00, 0x05, 'a', 'b', 'c', 'd', 'e'});
    io::ByteArrayInputStream s(b.data(), static_cast<int>(b.size()));
    s.toString();
    io::DataInputStream in(&s);
    char buf[5];
    // Filled with X so that the zero ending the text can only come from readUTF.
    std::memset(buf, 'X', sizeof buf);
    in.readUTF(buf, 5);
    EXPECT_STREQ(buf, "abcd");
    try {
        in.readUTF(buf, 5);
        FAIL();
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Too small buffer (5) for UTF-8 data in ByteArrayInputStream.");
    }
}

TEST(DataInputStream, FailuresNameTheStreamBeingRead) {
    // The length FF FF is reported as invalid data, not as a premature end of file, although only
    // three bytes follow it.
    auto b = bytes({0xFF, 0xFF, 0x01, 0x02, 0x03});
    io::MemoryAliasInputStream s(b.data(), static_cast<int>(b.size()), "sheet.ze3v");
    io::DataInputStream in(&s);
    EXPECT_EQ(in.toString(), "sheet.ze3v");
    try {
        in.readUTF();
        FAIL();
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8 data in sheet.ze3v.");
    }
    // Back to the same bad length, since the buffer version has to fail with the same message.
    s.seek(0, 0);
    char buf[8];
    try {
        in.readUTF(buf, 8);
        FAIL();
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Invalid UTF-8 data in sheet.ze3v.");
    }
    // From offset 2 only three bytes are left, one too few for an int.
    s.seek(2, 0);
    try {
        in.readInt();
        FAIL();
    } catch (const io::IOException& e) {
        EXPECT_STREQ(e.what(), "Unexpected end of file in sheet.ze3v.");
    }
    // A length that runs past the end is an end-of-file failure, not a short string.
    auto c = bytes({0x00, 0x09, 'a', 'b'});
    io::MemoryAliasInputStream t(c.data(), 4, "short");
    io::DataInputStream tin(&t);
    EXPECT_THROW(tin.readUTF(), io::IOException);
}

TEST(DataInputStream, PositionMovesOnTheStreamBeingRead) {
    auto data = counting(10);
    io::ByteArrayInputStream s(data.data(), 10);
    io::DataInputStream in(&s);
    EXPECT_EQ(in.skip(4), 4);
    // Position 4 moved back by 2 is 2, which leaves 8 bytes on both streams, and byte 2 of the
    // counting data is 14.
    EXPECT_TRUE(in.seek(-2, 1));
    EXPECT_EQ(s.available(), 8);
    EXPECT_EQ(in.available(), 8);
    EXPECT_EQ(in.readUnsignedByte(), 14);
}

TEST(ReadAll, SizelessStreamIsReadInChunks) {
    // With no size to go by, readAll asks for 1024 bytes at a time. After two full chunks it needs
    // a third read, returning 0, to learn that the data has ended.
    SizelessStream s(counting(2048));
    auto all = io::readAll(s);
    EXPECT_EQ(all, counting(2048));
    EXPECT_EQ(s.reads, (std::vector<int>{1024, 1024, 0}));

    // A short read is not taken for the end: only a read of 0 is.
    SizelessStream t(counting(1500));
    EXPECT_EQ(io::readAll(t), counting(1500));
    EXPECT_EQ(t.reads, (std::vector<int>{1024, 476, 0}));
}

// A pipe delivers what has arrived so far, however little.
TEST(ReadAll, StreamsThatDeliverInPiecesAreReadToTheEnd) {
    SizelessStream pipe(counting(5000), 100);
    EXPECT_EQ(io::readAll(pipe), counting(5000));
    // 5000 bytes in pieces of 100 take 50 reads, and one more returns 0.
    EXPECT_EQ(pipe.reads.size(), 51u);
    // Pieces of a stream of known size are gathered up to that size.
    SizelessStream known(counting(3000), 700, 3000);
    EXPECT_EQ(io::readAll(known), counting(3000));
    // Four pieces of 700 and one of 200 make up the announced 3000, so no further read is needed
    // to find the end.
    EXPECT_EQ(known.reads, (std::vector<int>{700, 700, 700, 700, 200}));
}

TEST(ReadAll, KnownSizeIsOneReadOfTheRest) {
    auto data = counting(300);
    io::ByteArrayInputStream s(data.data(), 300);
    s.skip(100);
    auto rest = io::readAll(s);
    ASSERT_EQ(rest.size(), 200u);
    EXPECT_EQ(rest[0], data[100]);
    // At the end of the stream the result is empty, with no exception.
    EXPECT_TRUE(io::readAll(s).empty());
    EXPECT_EQ(io::readAllText(s), "");
}

// The in-memory streams hand readAll their bytes straight: the rest from the
// position on, and the stream is at its end afterwards, for small and large
// (huge-page) results alike.
TEST(ReadAll, InMemoryStreamsGiveTheRestAndEndAtTheEnd) {
    // 9 MiB, to reach the large-result case named above.
    const int large = 9 << 20;
    const auto data = counting(large);
    struct Case {
        int size;
        int skipped;
    };
    // The sizes cover a single byte, nothing skipped, one byte left, nothing left, and a large
    // rest from an odd offset.
    for (const Case& c : {Case{1, 0}, Case{300, 0}, Case{300, 299}, Case{300, 300}, Case{large, 5}}) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes after " << c.skipped);
        // Must outlive the streams below, because the alias stream reads straight from it.
        const std::vector<unsigned char> whole(data.begin(), data.begin() + c.size);
        const std::vector<unsigned char> rest(whole.begin() + c.skipped, whole.end());
        io::ByteArrayInputStream copied(whole.data(), c.size);
        io::MemoryAliasInputStream aliased(whole.data(), c.size, "alias");
        // One zip-entry stream is given a vector of unsigned bytes and the next one signed chars;
        // both must yield the same values, including those above 127.
        io::ZipEntryInputStream owned("entry", std::vector<unsigned char>(whole));
        const std::vector<char> signedBytes(whole.begin(), whole.end());
        io::ZipEntryInputStream entry("entry", signedBytes);
        // Going through base pointers puts the same checks on every kind of stream by way of the
        // virtual methods.
        for (io::InputStream* s : std::vector<io::InputStream*>{&copied, &aliased, &owned, &entry}) {
            ASSERT_EQ(s->skip(c.skipped), c.skipped);
            EXPECT_EQ(io::readAll(*s), rest);
            EXPECT_EQ(s->available(), 0);
            // Reading on after readAll must find the end, which shows that handing over the bytes
            // also moved the position.
            unsigned char b = 0;
            EXPECT_EQ(s->read(&b, 1), 0);
            EXPECT_TRUE(io::readAll(*s).empty());
        }
    }
    io::ZipEntryInputStream empty("empty", std::vector<unsigned char>());
    EXPECT_TRUE(io::readAll(empty).empty());
    EXPECT_EQ(empty.toString(), "empty");
}

TEST(CopyStream, CopiesEverythingAndEndsWithAnEmptyWrite) {
    auto data = counting(25000);
    io::ByteArrayInputStream in(data.data(), 25000);
    RecordingOutput out;
    EXPECT_EQ(io::copyStream(in, out), 25000);
    EXPECT_EQ(out.content, data);
    // 25000 is two blocks of 10240 and a rest of 4520, followed by the empty write.
    EXPECT_EQ(out.writes, (std::vector<int>{10240, 10240, 4520, 0}));
}

TEST(CopyStream, SmallAndSizelessInputs) {
    auto data = counting(2048);
    SizelessStream in(data);
    RecordingOutput out;
    EXPECT_EQ(io::copyStream(in, out), 2048);
    EXPECT_EQ(out.content, data);
    // All 2048 bytes arrive in one read, as copyStream asks for more at a time than readAll does.
    // The second read finds the end.
    EXPECT_EQ(in.reads, (std::vector<int>{2048, 0}));

    io::ByteArrayInputStream small(data.data(), 7);
    RecordingOutput out2;
    EXPECT_EQ(io::copyStream(small, out2), 7);
    EXPECT_EQ(out2.writes, (std::vector<int>{7, 0}));

    io::ByteArrayInputStream empty;
    RecordingOutput out3;
    EXPECT_EQ(io::copyStream(empty, out3), 0);
    // For an empty input not even the closing empty write is made.
    EXPECT_TRUE(out3.writes.empty());
}

}  // namespace
