#include "engine/io/Streams.h"

#include <cstdint>
#include <memory>
#include <sys/mman.h>
#include <typeinfo>

#include "engine/io/ByteArrayInputStream.h"
#include "engine/io/FileCopy.h"
#include "engine/io/FileInputStream.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/ZipEntryInputStream.h"

namespace io {

namespace {

// From this size on, a result's memory is asked for in huge pages and faulted
// in with one call: on a virtual machine the page faults of fresh memory can
// cost several times the copy itself.
constexpr size_t kLargeResult = size_t{8} << 20;

template <class Bytes>
void reserveLarge(Bytes& result, size_t size) {
    result.reserve(size);
    if (size < kLargeResult) return;
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(result.data()) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(result.data()) + size) & ~(kPage - 1);
    if (end <= begin) return;
    // Advice only: a kernel without it leaves the faults to the first writes.
    void* start = reinterpret_cast<void*>(begin);
    madvise(start, end - begin, MADV_HUGEPAGE);
    madvise(start, end - begin, MADV_POPULATE_WRITE);
}

// The remaining bytes of an in-memory stream whose reads do nothing more than
// copy them (exactly these classes), or null.
const unsigned char* inMemory(InputStream& stream) {
    const std::type_info& type = typeid(stream);
    if (type == typeid(MemoryAliasInputStream)) return static_cast<MemoryAliasInputStream&>(stream).current();
    if (type == typeid(ByteArrayInputStream) || type == typeid(ZipEntryInputStream))
        return static_cast<ByteArrayInputStream&>(stream).current();
    return nullptr;
}

template <class Bytes>
Bytes readAllAs(InputStream& stream) {
    Bytes result;
    int a = stream.available();
    if (a > 0) {
        if (const unsigned char* bytes = inMemory(stream)) {
            // Copied once, not zeroed first; the stream ends up at its end.
            reserveLarge(result, static_cast<size_t>(a));
            result.assign(bytes, bytes + a);
            stream.skip(a);
            return result;
        }
        // One read for a stream that delivers what it announced; a stream
        // that delivers it in pieces is read until it is all there or ends.
        reserveLarge(result, static_cast<size_t>(a));
        result.resize(static_cast<size_t>(a));
        size_t got = 0;
        while (got < result.size()) {
            int n = stream.read(result.data() + got, static_cast<int>(result.size() - got));
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A stream that delivers less than it announced must not leave
        // zero bytes that look like content.
        result.resize(got);
    } else if (a < 0) {
        // Size unknown (a pipe, a /proc file): read until the end, however
        // short the pieces come.
        constexpr int kChunk = 1024;
        for (;;) {
            size_t old = result.size();
            result.resize(old + kChunk);
            int n = stream.read(result.data() + old, kChunk);
            if (n < 0) n = 0;
            result.resize(old + static_cast<size_t>(n));
            if (n == 0) break;
        }
    }
    return result;
}

}  // namespace

std::vector<unsigned char> readAll(InputStream& stream) {
    return readAllAs<std::vector<unsigned char>>(stream);
}

std::string readAllText(InputStream& stream) {
    // Read straight into the string: the same bytes as readAll, one copy fewer.
    return readAllAs<std::string>(stream);
}

int copyStream(InputStream& in, OutputStream& out) {
    constexpr unsigned kMaxChunk = 10240;
    constexpr unsigned kStackChunk = 1024;
    int a = in.available();
    if (a == 0) return 0;
    unsigned chunk = static_cast<unsigned>(a);
    if (chunk > kMaxChunk) chunk = kMaxChunk;

    // A file to a file (exactly these classes, whose reads and writes do
    // nothing more): the kernel copies what it can, the loop below the rest
    // and the end, with its final empty write.
    int64_t total = 0;
    if (a > 0 && typeid(in) == typeid(FileInputStream) && typeid(out) == typeid(FileOutputStream))
        total = FileCopy::copy(static_cast<FileInputStream&>(in), static_cast<FileOutputStream&>(out));

    unsigned char stackBuffer[kStackChunk];
    std::unique_ptr<unsigned char[]> heapBuffer;
    unsigned char* buffer = stackBuffer;
    if (chunk > kStackChunk) {
        heapBuffer.reset(new unsigned char[chunk]);
        buffer = heapBuffer.get();
    }

    for (;;) {
        int n = in.read(buffer, static_cast<int>(chunk));
        if (n > 0) total += n;
        // The read that ends the loop is written too (length 0).
        out.write(buffer, n > 0 ? n : 0);
        if (n <= 0) break;
    }
    return static_cast<int>(total);
}

}  // namespace io
