#include "engine/io/Streams.h"

#include <memory>

namespace io {

std::vector<unsigned char> readAll(InputStream& stream) {
    std::vector<unsigned char> result;
    int a = stream.available();
    if (a > 0) {
        // One read for a stream that delivers what it announced; a stream
        // that delivers it in pieces is read until it is all there or ends.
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

std::string readAllText(InputStream& stream) {
    std::vector<unsigned char> bytes = readAll(stream);
    return std::string(bytes.begin(), bytes.end());
}

int copyStream(InputStream& in, OutputStream& out) {
    constexpr unsigned kMaxChunk = 10240;
    constexpr unsigned kStackChunk = 1024;
    int a = in.available();
    if (a == 0) return 0;
    unsigned chunk = static_cast<unsigned>(a);
    if (chunk > kMaxChunk) chunk = kMaxChunk;

    unsigned char stackBuffer[kStackChunk];
    std::unique_ptr<unsigned char[]> heapBuffer;
    unsigned char* buffer = stackBuffer;
    if (chunk > kStackChunk) {
        heapBuffer.reset(new unsigned char[chunk]);
        buffer = heapBuffer.get();
    }

    int total = 0;
    for (;;) {
        int n = in.read(buffer, static_cast<int>(chunk));
        if (n > 0) total += n;
        // The read that ends the loop is written too (length 0).
        out.write(buffer, n > 0 ? n : 0);
        if (n <= 0) break;
    }
    return total;
}

}  // namespace io
