/*
 * Reads a PKZIP archive with minizip, whose C code reaches the stream through the callbacks below
 * and an Adapter that tracks position, size and failure. open() must succeed before readHeader()
 * and extract(), which hand m_handle to minizip; readHeader() also fills the map that
 * archiveIndex() answers from. The handle has a single current entry and a single stream, so calls
 * must not overlap. Once minizip has returned, throwIfFailed() turns a noted stream failure into
 * an exception, ahead of minizip's own result code.
 */
#include "engine/io/ZipFileInfoZip.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <minizip/unzip.h>

#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"

namespace io {

namespace {

// What an entry's buffer starts with; it grows from there as data arrives.
constexpr size_t INITIAL_RESERVE = 1 << 20;

using Adapter = ZipFileInfoZip::Adapter;

// The stream is already open, so name and mode are ignored; the other callbacks find the stream
// through opaque, not through this return value.
voidpf ZCALLBACK openFile(voidpf opaque, const char*, int) {
    return static_cast<Adapter*>(opaque)->stream;
}

uLong ZCALLBACK readFile(voidpf opaque, voidpf, void* buf, uLong size) {
    auto* a = static_cast<Adapter*>(opaque);
    try {
        // read() counts in int, so a larger request is clamped to the largest int.
        const int n = a->stream->read(buf, static_cast<int>(std::min<uLong>(size, 0x7fffffff)));
        if (n < 0) {
            // minizip gets zero bytes here as it does at the end of the stream; the flag tells the
            // two apart.
            a->failed = true;
            return 0;
        }
        a->position += n;
        return static_cast<uLong>(n);
    } catch (...) {
        a->failed = true;
        return 0;
    }
}

uLong ZCALLBACK writeFile(voidpf, voidpf, const void*, uLong) {
    return static_cast<uLong>(-1);
}

long ZCALLBACK tellFile(voidpf opaque, voidpf) {
    return static_cast<Adapter*>(opaque)->position;
}

long ZCALLBACK seekFile(voidpf opaque, voidpf, uLong offset, int origin) {
    auto* a = static_cast<Adapter*>(opaque);
    int64_t target;
    int whence;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            target = static_cast<int64_t>(offset);
            whence = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            target = int64_t(a->size) + static_cast<int64_t>(offset);
            whence = 2;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            target = int64_t(a->position) + static_cast<int64_t>(offset);
            whence = 1;
            break;
        default:
            return -1;
    }
    try {
        a->stream->seek(static_cast<int>(offset), whence);
    } catch (...) {
        a->failed = true;
        return -1;
    }
    // Updated only after the stream's own seek succeeded, so tellFile() keeps the old value on
    // failure. With size 500, an end-relative seek by 0 gives 500.
    a->position = static_cast<int32_t>(target);
    return 0;
}

int ZCALLBACK closeFile(voidpf, voidpf) {
    return 0;
}

// minizip asks after a short read; answer with the flag instead of throwing here.
int ZCALLBACK testError(voidpf opaque, voidpf) {
    return static_cast<Adapter*>(opaque)->failed ? 1 : 0;
}

}  // namespace

ZipFileInfoZip::ZipFileInfoZip() = default;

ZipFileInfoZip::~ZipFileInfoZip() {
    if (m_handle) unzClose(m_handle);
}

void ZipFileInfoZip::throwIfFailed() {
    if (m_adapter.failed) {
        // Cleared before the throw, so that one failed read does not make later calls throw as
        // well.
        m_adapter.failed = false;
        throw lang::Exception(lang::Format("Error"));
    }
}

int ZipFileInfoZip::open(InputStream& stream) {
    if (m_handle) {
        unzClose(m_handle);
        m_handle = nullptr;
    }
    m_files.clear();
    m_adapter = Adapter();
    // Taken before minizip moves the stream; seekFile() measures end-relative seeks from this
    // value.
    m_adapter.size = stream.available();
    m_adapter.stream = &stream;
    zlib_filefunc_def functions;
    functions.zopen_file = openFile;
    functions.zread_file = readFile;
    functions.zwrite_file = writeFile;
    functions.ztell_file = tellFile;
    functions.zseek_file = seekFile;
    functions.zclose_file = closeFile;
    functions.zerror_file = testError;
    // minizip keeps this address as long as the handle is open, so the adapter must not move in
    // that time.
    functions.opaque = &m_adapter;
    m_handle = unzOpen2("stream", &functions);
    if (!m_handle) {
        throwIfFailed();
        return 1;
    }
    return 0;
}

int ZipFileInfoZip::readHeader(std::vector<std::string>& names) {
    unz_global_info info;
    int r = unzGetGlobalInfo(m_handle, &info);
    throwIfFailed();
    if (r != UNZ_OK) return r;
    if (info.number_entry == 0) return 0;
    int position = 0;
    for (;;) {
        char name[256];
        unz_file_info fileInfo;
        r = unzGetCurrentFileInfo(m_handle, &fileInfo, name, sizeof name, nullptr, 0, nullptr, 0);
        throwIfFailed();
        if (r != UNZ_OK) return r;
        // minizip adds no terminator when a name fills the buffer: a name of 300 characters is
        // listed as its first 255.
        name[sizeof name - 1] = 0;
        const size_t length = std::strlen(name);
        // A trailing slash marks a folder, which is counted but not listed: "a/", "a/x", "b" give
        // m_files 1, 2.
        if (length > 0 && name[length - 1] != '/') {
            names.push_back(name);
            m_files.push_back(position);
        }
        ++position;
        r = unzGoToNextFile(m_handle);
        throwIfFailed();
        // Stepping past the last entry ends the walk here too, with minizip's nonzero end-of-list
        // code.
        if (r != UNZ_OK) return r;
    }
}

int ZipFileInfoZip::archiveIndex(int listIndex) const {
    if (listIndex < 0 || listIndex >= static_cast<int>(m_files.size())) return -1;
    return m_files[listIndex];
}

int ZipFileInfoZip::extract(int index, std::vector<char>& out) {
    int r = unzGoToFirstFile(m_handle);
    throwIfFailed();
    if (r < 0) return r;
    unz_global_info info;
    r = unzGetGlobalInfo(m_handle, &info);
    throwIfFailed();
    if (r < 0) return r;
    // Also turns away the -1 that archiveIndex() gives for an unknown name.
    if (index < 0 || static_cast<uLong>(index) >= info.number_entry) return UNZ_PARAMERROR;
    for (int i = 0; i < index; ++i) {
        r = unzGoToNextFile(m_handle);
        throwIfFailed();
        if (r < 0) return r;
    }
    unz_file_info fileInfo;
    r = unzGetCurrentFileInfo(m_handle, &fileInfo, nullptr, 0, nullptr, 0, nullptr, 0);
    throwIfFailed();
    if (r < 0) return r;
    if (fileInfo.uncompressed_size > static_cast<uLong>(maxEntrySize())) return ZipFile::ERROR_MEM;
    r = unzOpenCurrentFile(m_handle);
    throwIfFailed();
    if (r < 0) return r;
    // The buffer grows with the bytes that arrive, never past the declared
    // size: a header that declares a large entry costs nothing until its
    // data is there.
    const size_t declared = static_cast<size_t>(fileInfo.uncompressed_size);
    std::vector<char> bytes;
    bytes.reserve(std::min<size_t>(declared, INITIAL_RESERVE));
    size_t got = 0;
    int result = 0;
    char chunk[65536];
    while (got < declared) {
        // An entry declared as 100000 bytes is asked for as 65536 and then at most 34464.
        const unsigned want = static_cast<unsigned>(std::min<size_t>(declared - got, sizeof chunk));
        const int n = unzReadCurrentFile(m_handle, chunk, want);
        if (n < 0) {
            result = n;
            break;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        got += static_cast<size_t>(n);
    }
    // An entry cut short is a failure, and so is a CRC mismatch, which minizip
    // reports when the whole entry has been read.
    if (result == 0 && got < declared) result = UNZ_BADZIPFILE;
    // Closed after a failed read too, and before throwIfFailed() can throw, so the handle is not
    // left with an open entry.
    const int closed = unzCloseCurrentFile(m_handle);
    throwIfFailed();
    if (result == 0 && closed != UNZ_OK) result = closed;
    if (result != 0) return result;
    // Reached only on success; until here out is untouched.
    out.swap(bytes);
    return 0;
}

}  // namespace io
