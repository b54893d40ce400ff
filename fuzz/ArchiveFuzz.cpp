// Archive bytes from outside: both kinds must open, list and unpack every
// entry, or fail with lang::Exception; never crash. The first byte picks the kind.
#include <cstddef>
#include <cstdint>

#include "engine/io/MemoryAliasInputStream.h"
#include "engine/io/Streams.h"
#include "engine/io/ZipFile.h"
#include "engine/io/ZipFileInputStream.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Ptr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Small entries only: a bomb is refused, not unpacked.
    static const int cap = (io::ZipFile::setMaxEntrySize(16 << 20), 0);
    (void)cap;
    const int kind = data[0] & 1;
    io::MemoryAliasInputStream stream(data + 1, static_cast<int>(size - 1), "fuzz");
    try {
        io::ZipFileInputStream zip(stream, kind);
        for (int i = 0; i < zip.getEntryCount() && i < 16; ++i) {
            try {
                lang::Ptr<io::ZipEntryInputStream> entry(zip.getEntry(i));
                io::readAll(*entry);
            } catch (const lang::Exception&) {
            }
        }
    } catch (const lang::Exception&) {
    }
    return 0;
}
