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

}  // namespace io
