#include "engine/io/ZipFile7Zip.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <exception>
#include <locale.h>
#include <memory>

#include "engine/io/Streams.h"

namespace io {

namespace {

// What an entry's buffer starts with; it grows from there as data arrives.
constexpr size_t INITIAL_RESERVE = 1 << 20;

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// libarchive's failures in the 7z SDK's numbers, which the messages quote.
int codeOf(archive* a) {
    const int err = archive_errno(a);
    const char* text = archive_error_string(a);
    const std::string s = text ? text : "";
    if (err == ENOMEM) return ZipFile::ERROR_MEM;
    if (s.find("CRC") != std::string::npos) return ZipFile::ERROR_CRC;
    if (s.find("nsupported") != std::string::npos) return ZipFile::ERROR_UNSUPPORTED;
    if (s.find("runcated") != std::string::npos || s.find("premature") != std::string::npos)
        return ZipFile::ERROR_INPUT_EOF;
    // libarchive's "file format" errno is EINVAL on Linux.
    if (s.find("Unrecognized archive format") != std::string::npos || err == EINVAL)
        return ZipFile::ERROR_NO_ARCHIVE;
    return ZipFile::ERROR_DATA;
}

// libarchive converts the UTF-16 names of 7z entries to the charset of the
// current locale, which is ASCII in the C locale the process keeps. While it
// reads, this thread alone uses a UTF-8 character type; numbers are untouched.
class Utf8CharacterScope {
public:
    Utf8CharacterScope() {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (utf8) previous_ = uselocale(utf8);
    }
    ~Utf8CharacterScope() {
        if (previous_) uselocale(previous_);
    }
    Utf8CharacterScope(const Utf8CharacterScope&) = delete;
    Utf8CharacterScope& operator=(const Utf8CharacterScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

// A reader over the archive bytes, positioned before the first header.
ArchivePtr openReader(const std::vector<unsigned char>& data, int& code) {
    ArchivePtr a(archive_read_new());
    if (!a) {
        code = ZipFile::ERROR_MEM;
        return nullptr;
    }
    archive_read_support_format_7zip(a.get());
    // An empty buffer still has to reach the format check, which then finds no archive.
    static const unsigned char none = 0;
    const void* p = data.empty() ? &none : data.data();
    if (archive_read_open_memory(a.get(), p, data.size()) != ARCHIVE_OK) {
        code = codeOf(a.get());
        return nullptr;
    }
    code = ZipFile::OK;
    return a;
}

}  // namespace

ZipFile7Zip::ZipFile7Zip() : m_impl(new Impl()) {}
ZipFile7Zip::~ZipFile7Zip() = default;
int ZipFile7Zip::open(InputStream& stream) {
    return m_impl->open(stream);
}
int ZipFile7Zip::readHeader(std::vector<std::string>& names) {
    return m_impl->readHeader(names);
}
int ZipFile7Zip::extract(int index, std::vector<char>& out) {
    return m_impl->extract(index, out);
}
int ZipFile7Zip::extractBytes(int index, std::vector<unsigned char>& out) {
    return m_impl->extractBytes(index, out);
}
int ZipFile7Zip::archiveIndex(int listIndex) const {
    return m_impl->archiveIndex(listIndex);
}

ZipFile7Zip::Impl::Impl() = default;
ZipFile7Zip::Impl::~Impl() = default;

int ZipFile7Zip::Impl::open(InputStream& stream) {
    m_open = false;
    m_entries.clear();
    m_files.clear();
    try {
        m_data = readAll(stream);
    } catch (const std::exception&) {
        m_data.clear();
        return ERROR_READ;
    }
    Utf8CharacterScope utf8;
    int code = OK;
    ArchivePtr a = openReader(m_data, code);
    if (!a) return code;
    // The 7z database is read with the first header; walk all of them now so
    // that the list of names and the index map are known.
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            code = codeOf(a.get());
            m_entries.clear();
            m_files.clear();
            return code ? code : ERROR_DATA;
        }
        Entry e;
        e.folder = archive_entry_filetype(entry) == AE_IFDIR;
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name) name = archive_entry_pathname(entry);
        e.name = name ? name : "";
        if (!e.folder) m_files.push_back(static_cast<int>(m_entries.size()));
        m_entries.push_back(std::move(e));
    }
    m_open = true;
    return OK;
}

int ZipFile7Zip::Impl::readHeader(std::vector<std::string>& names) {
    for (int index : m_files) names.push_back(m_entries[index].name);
    return OK;
}

int ZipFile7Zip::Impl::archiveIndex(int listIndex) const {
    if (listIndex < 0 || listIndex >= static_cast<int>(m_files.size())) return -1;
    return m_files[listIndex];
}

int ZipFile7Zip::Impl::extract(int index, std::vector<char>& out) {
    return extractInto(index, out);
}

int ZipFile7Zip::Impl::extractBytes(int index, std::vector<unsigned char>& out) {
    return extractInto(index, out);
}

template <class Bytes>
int ZipFile7Zip::Impl::extractInto(int index, Bytes& out) {
    if (!m_open || index < 0 || index >= static_cast<int>(m_entries.size())) return ERROR_DATA;
    if (m_entries[index].folder) return ERROR_FOLDER;
    Utf8CharacterScope utf8;
    int code = OK;
    ArchivePtr a = openReader(m_data, code);
    if (!a) return code;
    archive_entry* entry = nullptr;
    for (int i = 0; i <= index; ++i) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return r == ARCHIVE_EOF ? ERROR_DATA : codeOf(a.get());
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maxEntrySize()) return ERROR_MEM;
    // Unpacked in as few requests as possible (the library is much slower
    // when asked for pieces smaller than the entry), into a buffer whose
    // pages are not touched until data lands in them: a header that declares
    // a large entry costs address space, but no memory, until its data is
    // there. Data beyond the declared size doubles the buffer, up to the cap.
    const size_t cap = static_cast<size_t>(maxEntrySize());
    size_t capacity = archive_entry_size_is_set(entry)
                          ? std::min(static_cast<size_t>(archive_entry_size(entry)), cap) + 1
                          : std::min(cap, INITIAL_RESERVE) + 1;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    size_t got = 0;
    for (;;) {
        if (got == capacity) {
            if (capacity > cap) return ERROR_MEM;
            const size_t larger = std::min(capacity * 2, cap + 1);
            std::unique_ptr<char[]> grown(new char[larger]);
            std::copy(buffer.get(), buffer.get() + got, grown.get());
            buffer.swap(grown);
            capacity = larger;
        }
        const la_ssize_t n = archive_read_data(a.get(), buffer.get() + got, capacity - got);
        if (n == 0) break;
        if (n < 0) return codeOf(a.get());
        got += static_cast<size_t>(n);
        if (got > cap) return ERROR_MEM;
    }
    out.assign(buffer.get(), buffer.get() + got);
    return OK;
}

}  // namespace io
