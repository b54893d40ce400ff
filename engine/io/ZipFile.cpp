/*
 * Holds the process-wide cap on entry size, atomic for use across threads, and the default
 * extractBytes().
 */
#include "engine/io/ZipFile.h"

#include <atomic>

namespace io {

namespace {
std::atomic<int> g_maxEntrySize{ZipFile::DEFAULT_MAX_ENTRY_SIZE};
}

int ZipFile::maxEntrySize() {
    return g_maxEntrySize.load(std::memory_order_relaxed);
}

int ZipFile::setMaxEntrySize(int bytes) {
    return g_maxEntrySize.exchange(bytes, std::memory_order_relaxed);
}

int ZipFile::extractBytes(int index, std::vector<unsigned char>& out) {
    std::vector<char> bytes;
    const int result = extract(index, bytes);
    // On failure out keeps what it held before.
    if (result == 0) out.assign(bytes.begin(), bytes.end());
    return result;
}

}  // namespace io
