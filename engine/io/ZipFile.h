#pragma once

#include <string>
#include <vector>

#include "engine/io/InputStream.h"

namespace io {

// An archive behind one interface: 7z (ZipFile7Zip) or PKZIP (ZipFileInfoZip).
// The archive never owns the stream it was opened over.
class ZipFile {
public:
    // Result codes, in the numbers of the 7z SDK that the messages quote.
    static constexpr int OK = 0;
    static constexpr int ERROR_DATA = 1;
    static constexpr int ERROR_MEM = 2;
    static constexpr int ERROR_CRC = 3;
    static constexpr int ERROR_UNSUPPORTED = 4;
    static constexpr int ERROR_INPUT_EOF = 6;
    static constexpr int ERROR_READ = 8;
    static constexpr int ERROR_NO_ARCHIVE = 17;
    // extract() of a folder entry.
    static constexpr int ERROR_FOLDER = -1;

    // No entry is unpacked beyond maxEntrySize() bytes (archive bombs):
    // extract() gives ERROR_MEM instead.
    static constexpr int DEFAULT_MAX_ENTRY_SIZE = 256 * 1024 * 1024;
    static int maxEntrySize();
    // Process-wide; returns the previous value (tests lower it and put it back).
    static int setMaxEntrySize(int bytes);

    virtual ~ZipFile() = default;

    // 0 on success, otherwise the archive's error code. The stream is read
    // from its first byte.
    virtual int open(InputStream& stream) = 0;
    // The names of the entries that are not folders, in archive order.
    virtual int readHeader(std::vector<std::string>& names) = 0;
    // Unpacks the entry at index among all of the archive's entries (folders
    // included) into out; 0 on success.
    virtual int extract(int index, std::vector<char>& out) = 0;
    // The position among all entries of the listIndex-th name of readHeader(),
    // or -1 when there is none.
    virtual int archiveIndex(int listIndex) const = 0;
    // extract() into the byte type of the in-memory streams, so that an entry
    // stream can take the bytes over; by default a copy of extract()'s.
    virtual int extractBytes(int index, std::vector<unsigned char>& out);
};

}  // namespace io
