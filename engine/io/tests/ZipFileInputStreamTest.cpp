/*
 * Tests ZipFileInputStream on real archives. Each test writes files into its own temporary folder,
 * packs them with 7zz, loads the archive into memory and opens it through a memory stream; the
 * second constructor argument selects the format, 7z or zip. Entries are then compared with the
 * files on disk, found by name because the archive may order them differently. The failure tests
 * alter the archive bytes, the size cap or the stream, and check the message of the exception,
 * which comes from the constructor when the archive cannot be opened and from getEntry when a
 * single entry is bad.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/IOException.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/Streams.h"
#include "engine/io/ZipFile.h"
#include "engine/io/ZipFileInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Ptr.h"
#include "testing/ChildUsage.h"
#include "testing/TempDir.h"

using io::ZipFileInputStream;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Archives made at test time with Debian's 7-Zip (7zz), in a temporary folder.
class ZipFileInputStreamTest : public ::testing::Test {
protected:
    // Runs a shell command inside the temporary folder. Each std::system call starts a new shell,
    // so the cd has to be repeated every time. In a chain joined with && the status is 0 only if
    // every part succeeded. The function returns void because ASSERT_EQ requires it.
    void run(const std::string& command) {
        const std::string full = "cd '" + dir_.path() + "' && " + command + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(full.c_str()), 0) << command;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    std::string archive(const std::string& name) const { return readFile(dir_.file(name)); }

    TempDir dir_;
};

// Extracts one entry in full and returns its content; the Ptr holds the entry until the text has
// been read.
std::string entryText(ZipFileInputStream& zip, int index) {
    lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntry(index));
    return io::readAllText(*entry);
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Runs f and returns the message of the lang::Exception it throws, or a placeholder that matches
// no expected message. Construction can be tested this way too, by declaring the stream inside the
// lambda.
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const lang::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace

TEST_F(ZipFileInputStreamTest, OneFileArchive) {
    const std::string content = repeat("local level = 1\n", 500);
    writeFile(path("gamelogic.lua"), content);
    run("7zz a -t7z one.7z gamelogic.lua");
    const std::string bytes = archive("one.7z");
    io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "");
    ZipFileInputStream zip(stream, ZipFileInputStream::KIND_7ZIP);
    ASSERT_EQ(zip.getEntryCount(), 1);
    EXPECT_EQ(zip.getEntryName(0), "gamelogic.lua");
    lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntry(0));
    // Must come before the read below: the entry reports its full unpacked size, 500 times 16 or
    // 8000 bytes, while nothing has been consumed.
    EXPECT_EQ(entry->available(), int(content.size()));
    EXPECT_EQ(entry->toString(), "gamelogic.lua");
    EXPECT_EQ(io::readAllText(*entry), content);
}

TEST_F(ZipFileInputStreamTest, SolidArchiveEntriesAndBounds) {
    // In a solid archive the files are compressed together as one block, so each entry has to be
    // cut out at the right offset. The lengths differ, 700, 707, 714 and 721 bytes, as does the
    // text, so a wrong offset or size shows up. The empty file has no packed data at all but must
    // still be listed.
    for (int i = 0; i < 4; ++i)
        writeFile(path("f" + std::to_string(i)), repeat("entry " + std::to_string(i), 100 + i));
    writeFile(path("empty"), "");
    run("7zz a -t7z -ms=on solid.7z f0 f1 f2 f3 empty");
    const std::string bytes = archive("solid.7z");
    io::ByteArrayInputStream stream(bytes.data(), int(bytes.size()));
    ZipFileInputStream zip(stream, ZipFileInputStream::KIND_7ZIP);
    ASSERT_EQ(zip.getEntryCount(), 5);
    for (int i = 0; i < zip.getEntryCount(); ++i) {
        const std::string name = zip.getEntryName(i);
        EXPECT_EQ(entryText(zip, i), readFile(path(name))) << name;
    }
    EXPECT_EQ(messageOf([&] { zip.getEntry(-1); }), "Entry index out of bounds! (index: -1, size: 5)");
    // The index equal to the count is the first invalid one, and asking for a name is checked like
    // asking for an entry.
    EXPECT_EQ(messageOf([&] { zip.getEntryName(5); }), "Entry index out of bounds! (index: 5, size: 5)");
}

TEST_F(ZipFileInputStreamTest, FoldersAreSkippedAndIndicesStillMeetTheirFiles) {
    // Three folders (emptydir, a and a/b) and two files go into the archive, but only the files
    // are counted. If the skipped folders still took up index positions in either call, names and
    // contents would no longer match.
    run("mkdir -p a/b && echo one > a/b/one.txt && echo two > two.txt && mkdir emptydir");
    run("7zz a -t7z dirs.7z emptydir a two.txt");
    const std::string bytes = archive("dirs.7z");
    io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "dirs.7z");
    ZipFileInputStream zip(stream, ZipFileInputStream::KIND_7ZIP);
    ASSERT_EQ(zip.getEntryCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(entryText(zip, i), readFile(path(zip.getEntryName(i))));
}

TEST_F(ZipFileInputStreamTest, NonAsciiNamesComeBackAsUtf8) {
    writeFile(path("niveau-\xC3\xA9t\xC3\xA9-\xE2\x98\x83.lua"), "x");
    // The UTF-8 locale makes 7zz read the accented letters and the snowman as characters instead
    // of loose bytes. The 7z format stores names as UTF-16, so the reader has to convert them
    // back.
    run("LC_ALL=C.UTF-8 7zz a -t7z names.7z niveau-*");
    const std::string bytes = archive("names.7z");
    io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "");
    ZipFileInputStream zip(stream, ZipFileInputStream::KIND_7ZIP);
    ASSERT_EQ(zip.getEntryCount(), 1);
    EXPECT_EQ(zip.getEntryName(0), "niveau-\xC3\xA9t\xC3\xA9-\xE2\x98\x83.lua");
}

TEST_F(ZipFileInputStreamTest, NotAnArchiveIsError17) {
    std::string random(4096, '\0');
    // A fixed seed gives the same bytes on every run. The upper bits are taken because the low
    // bits of such a generator repeat after a short cycle.
    uint32_t x = 99;
    for (char& c : random) {
        x = x * 1103515245 + 12345;
        c = char(x >> 16);
    }
    for (const std::string& bytes : {std::string(), random, std::string("7z\xBC\xAF\x27\x1C")}) {
        io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "");
        const std::string m =
            messageOf([&] { ZipFileInputStream zip(stream, ZipFileInputStream::KIND_7ZIP); });
        // Six bytes is the length of the bare signature, so the size tells this input from the
        // other two. It gets past the signature check and fails later, and only the start of its
        // message is fixed here.
        if (bytes.size() == 6)
            EXPECT_EQ(m.rfind("Error opening 7zip file. Error ", 0), 0u) << m;  // a cut-off signature
        else
            EXPECT_EQ(m, "Error opening 7zip file. Error 17");
    }
}

TEST_F(ZipFileInputStreamTest, DamagedEntryIsAnErrorNotAnEmptyEntry) {
    writeFile(path("data.txt"), repeat("0123456789", 200));
    // -mx0 stores the file without compression, so its 2000 bytes lie unchanged from offset 32 and
    // the altered byte 132 falls inside them. The list of entries is untouched: opening succeeds,
    // and the damage is found when getEntry unpacks the data.
    run("7zz a -t7z -mx0 stored.7z data.txt");
    std::string bytes = archive("stored.7z");
    bytes[32 + 100] ^= 0x55;  // inside the stored data, after the 32-byte signature header
    io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "");
    ZipFileInputStream zip(stream, ZipFileInputStream::KIND_7ZIP);
    ASSERT_EQ(zip.getEntryCount(), 1);
    const std::string m = messageOf([&] { zip.getEntry(0); });
    EXPECT_EQ(m.rfind("Error extracting entry data.txt from archive. Error ", 0), 0u) << m;
}

TEST_F(ZipFileInputStreamTest, EntriesAboveTheSizeCapAreRefused) {
    writeFile(path("big"), std::string(5000, 'z'));
    run("7zz a -t7z big.7z big");
    run("7zz a -tzip big.zip big");
    // The cap applies to the whole process. The setter returns the previous value, which is put
    // back at the end so that other tests keep their limit. The file's 5000 bytes are just above
    // 4096, and both formats must refuse it with the same error.
    const int saved = io::ZipFile::setMaxEntrySize(4096);
    for (int kind : {0, 1}) {
        const std::string bytes = archive(kind == 0 ? "big.7z" : "big.zip");
        io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "");
        ZipFileInputStream zip(stream, kind);
        EXPECT_EQ(messageOf([&] { zip.getEntry(0); }), "Error extracting entry big from archive. Error 2");
    }
    io::ZipFile::setMaxEntrySize(saved);
}

// An entry's buffer grows with the data that arrives: a header that declares 200 MiB over 1000
// stored bytes once had the whole 200 MiB allocated and cleared before a byte was read.
TEST_F(ZipFileInputStreamTest, DeclaredSizesAreNotTrusted) {
    writeFile(path("small.txt"), repeat("0123456789", 100));
    run("7zz a -tzip -mx0 z.zip small.txt");
    std::string bytes = archive("z.zip");
    const uint32_t declared = 200u << 20;
    // Writes the false size in little-endian order, as zip headers store it: 200 MiB is
    // 0x0C800000, so the bytes are 00 00 80 0C.
    auto put32 = [&](size_t at) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(declared >> (8 * i));
    };
    put32(22);  // the local header's uncompressed size
    // Finds the central directory by its signature. The stored data is digits only, so the search
    // cannot stop inside it by accident. Both headers are changed so that they agree on the false
    // size.
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    put32(central + 24);  // the central directory's
    // The work runs in a child process so that its peak memory can be measured apart from this
    // one's. The lambda returns 0 when getEntry fails with the expected message, and hands the
    // text back for the checks below.
    const testing_support::ChildUsage usage = testing_support::runInChild([&](std::string& message) {
        io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "z.zip");
        ZipFileInputStream zip(stream, 1);
        message = messageOf([&] { zip.getEntry(0); });
        return message.rfind("Error extracting entry small.txt from archive. Error ", 0) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(usage.exited) << usage.message;
    EXPECT_EQ(0, usage.result) << usage.message;
    // 32 MiB is far above what 1000 bytes need and far below the 200 MiB declared, so allocating
    // the declared size up front would fail here.
    EXPECT_LT(usage.peakRiseKiB, 32 * 1024) << usage.message;
}

TEST_F(ZipFileInputStreamTest, PkzipListsFilesOnlyAndExtractsThem) {
    run("mkdir -p d/e && echo inner > d/e/inner.txt && echo top > top.txt");
    writeFile(path("big.txt"), repeat("compressible ", 3000));
    run("7zz a -tzip z.zip d top.txt big.txt");
    const std::string bytes = archive("z.zip");
    io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "z.zip");
    ZipFileInputStream zip(stream, 1);
    ASSERT_EQ(zip.getEntryCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Zip archives record a folder as an entry whose name ends in a slash. d/ and d/e/ must be
        // left out, which leaves three files.
        EXPECT_NE(zip.getEntryName(i).back(), '/');
        EXPECT_EQ(entryText(zip, i), readFile(path(zip.getEntryName(i))));
    }
}

TEST_F(ZipFileInputStreamTest, PkzipDamageAndGarbage) {
    writeFile(path("big.txt"), repeat("compressible ", 3000));
    run("7zz a -tzip -mx0 z.zip big.txt");
    std::string bytes = archive("z.zip");
    {
        const std::string garbage(300, 'q');
        io::MemoryAliasInputStream stream(garbage.data(), int(garbage.size()), "");
        // The message says 7zip for the zip format as well; both share the same wording.
        EXPECT_EQ(messageOf([&] { ZipFileInputStream zip(stream, 1); }), "Error opening 7zip file. Error 1");
    }
    // 30 is the fixed part of the local header and 7 the length of "big.txt", so the changed byte
    // lies about 200 bytes into 39000 bytes of stored data. One flipped bit is enough to change a
    // CRC-32.
    bytes[30 + 7 + 200] ^= 0x01;  // stored data after the local header: the CRC no longer matches
    io::MemoryAliasInputStream stream(bytes.data(), int(bytes.size()), "");
    ZipFileInputStream zip(stream, 1);
    const std::string m = messageOf([&] { zip.getEntry(0); });
    EXPECT_EQ(m.rfind("Error extracting entry big.txt from archive. Error ", 0), 0u) << m;
}

namespace {

// A stream whose reads fail after a number of bytes, by throwing.
class FailingStream : public io::InputStream {
public:
    FailingStream(std::string bytes, int failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
    int read(void* buffer, int length) override {
        // Throws as soon as a request would pass the limit, before copying anything: with a limit
        // of 10, a read of 10 bytes at the start works and one of 11 does not. After a seek beyond
        // the limit, even a one-byte read throws.
        if (pos_ + length > failAt_) throw io::IOException(lang::Format("read failed"));
        const int n = std::min(length, int(bytes_.size()) - pos_);
        std::memcpy(buffer, bytes_.data() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    int skip(int count) override { return count; }
    // Offsets count from the start for 0, from the current position for 1 and from the end
    // otherwise. Seeking never reports an error, so a failure can reach the archive code through
    // read alone.
    bool seek(int offset, int whence) override {
        pos_ = whence == 0 ? offset : whence == 1 ? pos_ + offset : int(bytes_.size()) + offset;
        return true;
    }
    int available() override { return int(bytes_.size()) - pos_; }
    std::string toString() override { return "failing"; }

private:
    std::string bytes_;
    int failAt_;
    int pos_ = 0;
};

}  // namespace

TEST_F(ZipFileInputStreamTest, StreamFailuresNeverCrossTheLibraries) {
    writeFile(path("t.txt"), "text");
    run("7zz a -tzip t.zip t.txt");
    run("7zz a -t7z t.7z t.txt");
    {
        // The stream throws "read failed", but neither expected message contains that text. The
        // exception has to be caught at the stream callback and turned into an error result, so
        // that it does not unwind through the archive library; the constructor then throws its own
        // exception.
        FailingStream stream(archive("t.zip"), 10);
        EXPECT_EQ(messageOf([&] { ZipFileInputStream zip(stream, 1); }), "Error");
    }
    {
        FailingStream stream(archive("t.7z"), 10);
        EXPECT_EQ(messageOf([&] { ZipFileInputStream zip(stream, 0); }), "Error opening 7zip file. Error 8");
    }
}
