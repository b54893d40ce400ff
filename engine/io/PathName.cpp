/*
 * Joins one or two path texts into a normalised path and cuts it into directory, base name and
 * extension. Apart from copying, every construction goes through set, which sizes the buffer once,
 * writes the joined text, folds it with foldDots and appends each part behind it as a
 * NUL-terminated string of its own. Parts are held as offsets into that buffer, so a copy needs
 * only the bytes and the numbers. The buffer does not grow while it is filled: reserve throws
 * instead, and absent parts share one empty string at offset 0.
 */
#include "engine/io/PathName.h"

#include <cstring>
#include <functional>

#include "engine/io/IOException.h"

namespace io {

namespace {

// Folds "./" and "../" segments of a NUL-terminated path in place; returns
// the new length.
size_t foldDots(char* s, size_t len) {
    size_t i = 0;
    while (i + 1 < len) {
        if (s[i] == '.' && s[i + 1] == '.' && i == 0) break;  // a leading ".." stops folding
        // Asking for a "/" before the dot keeps a name that merely ends in one, as in "a./b",
        // whole.
        if (s[i] == '.' && s[i + 1] == '/' && (i == 0 || s[i - 1] == '/')) {
            std::memmove(s + i, s + i + 2, len - i - 2);
            len -= 2;
            s[len] = 0;
            s[len + 1] = 0;
            continue;
        }
        // In "a/b/../c" the ".." is at 4, keep becomes 2 and the tail "c" moves there, giving
        // "a/c". With a single folder before it, as in "a/../c", keep stays 0.
        if (s[i] == '.' && s[i + 1] == '.' && i + 2 < len && s[i + 2] == '/' && i > 0 && s[i - 1] == '/') {
            // Keep the text before ".." up to its second-to-last "/".
            size_t keep = 0;
            for (size_t j = i - 1; j > 0; --j) {
                if (s[j - 1] == '/') {
                    keep = j;
                    break;
                }
            }
            size_t tail = i + 3;
            size_t tailLength = len - tail;
            std::memmove(s + keep, s + tail, tailLength);
            size_t newLen = keep + tailLength;
            std::memset(s + newLen, 0, len - newLen);
            len = newLen;
            // Scanning resumes at the joint, because the moved tail may itself begin with "..", as
            // in "a/b/../../c".
            i = keep;
            continue;
        }
        ++i;
    }
    return len;
}

}  // namespace

PathName::PathName() {
    set("", 0, nullptr, 0, false);
}

PathName::PathName(const std::string& path) {
    set(path.data(), path.size(), nullptr, 0, false);
}

PathName::PathName(const char* path) {
    if (!path) path = "";
    set(path, std::strlen(path), nullptr, 0, false);
}

PathName::PathName(const std::string& folder, const std::string& name) {
    set(folder.data(), folder.size(), name.data(), name.size(), true);
}

PathName::PathName(const PathName& folder, const PathName& name) {
    const char* f = folder.getFullPath();
    const char* n = name.getFullPath();
    set(f, std::strlen(f), n, std::strlen(n), true);
}

PathName::PathName(const PathName& other) {
    *this = other;
}

PathName& PathName::operator=(const PathName& other) {
    if (this == &other) return *this;
    allocate(other.capacity_);
    // Only used_ bytes are copied, as the rest of the buffer may never have been written.
    std::memcpy(buffer(), other.buffer(), other.used_);
    fullPath_ = other.fullPath_;
    drive_ = other.drive_;
    directory_ = other.directory_;
    baseName_ = other.baseName_;
    extension_ = other.extension_;
    used_ = other.used_;
    return *this;
}

// Old contents are not carried over to a new buffer, so callers refill it and set used_
// themselves. A heap buffer that is already large enough is kept.
void PathName::allocate(size_t capacity) {
    if (capacity <= static_cast<size_t>(kBufferSize)) {
        heap_.reset();
        capacity_ = kBufferSize;
    } else if (!heap_ || capacity_ < capacity) {
        heap_.reset(new char[capacity]);
        capacity_ = static_cast<uint32_t>(capacity);
    }
}

uint32_t PathName::reserve(size_t n) {
    if (used_ + n > capacity_) {
        throw IOException(lang::Format("Path name buffer overflow, {0} bytes. Initial path name was \"{1}\".",
                                       static_cast<double>(used_ + n), std::string(getFullPath())));
    }
    uint32_t at = used_;
    // The zero fill supplies the closing NUL for the text that store or set writes here.
    std::memset(buffer() + at, 0, n);
    used_ = static_cast<uint32_t>(used_ + n);
    return at;
}

uint32_t PathName::store(const char* text, size_t length) {
    uint32_t at = reserve(length + 1);
    std::memcpy(buffer() + at, text, length);
    return at;
}

void PathName::set(const char* p, size_t pLength, const char* q, size_t qLength, bool hasSecond) {
    // Behind a non-empty folder the second text loses one leading slash, so "a" and "/b" join as
    // "a/b"; behind an empty one "/b" keeps it.
    if (pLength > 0 && hasSecond && qLength > 0 && (q[0] == '/' || q[0] == '\\')) {
        ++q;
        --qLength;
    }
    // The texts may point into this object's own buffer (a PathName built
    // from itself): those are copied before the buffer is written.
    std::string keptFirst, keptSecond;
    auto inside = [this](const char* text) {
        // std::less orders unrelated pointers too, which a plain < does not promise.
        std::less<const char*> before;
        const char* b = buffer();
        return !before(text, b) && before(text, b + capacity_);
    };
    if (pLength > 0 && inside(p)) {
        keptFirst.assign(p, pLength);
        p = keptFirst.data();
    }
    if (hasSecond && qLength > 0 && inside(q)) {
        keptSecond.assign(q, qLength);
        q = keptSecond.data();
    }

    // The empty string, the full path and its three parts (each at most as
    // long as the path, with a NUL of its own).
    const size_t joined = pLength + qLength + 2;
    // The joined text may exceed kMaxPathSize, since folding can still shorten it; this wider
    // bound of 262,144 bytes limits the allocation.
    if (joined > static_cast<size_t>(kMaxPathSize) * 64)
        throw IOException(lang::Format("Path name buffer overflow, {0} bytes. Initial path name was \"{1}\".",
                                       static_cast<double>(joined), std::string()));
    // One byte for the empty string, joined for the full path, then the three parts, which repeat
    // its text at most once and add three NULs. Texts of 508 bytes in total need 1 + 2 * 510 + 3 =
    // 1024, just what the inner buffer holds.
    allocate(1 + 2 * joined + 3);
    used_ = 0;
    uint32_t empty = reserve(1);
    fullPath_ = drive_ = directory_ = baseName_ = extension_ = empty;

    uint32_t full = reserve(joined);
    fullPath_ = full;
    char* s = buffer() + full;
    if (pLength > 0) std::memcpy(s, p, pLength);
    size_t len = pLength;
    if (hasSecond) {
        // An empty second text still gets the separator: "a" and "" give "a/".
        if (pLength > 0 && p[pLength - 1] != '/' && p[pLength - 1] != '\\') s[len++] = '/';
        if (qLength > 0) std::memcpy(s + len, q, qLength);
        len += qLength;
    }
    // Has to come before foldDots, which knows only "/".
    for (size_t i = 0; i < len; ++i)
        if (s[i] == '\\') s[i] = '/';
    len = foldDots(s, len);
    if (len + 1 > static_cast<size_t>(kMaxPathSize)) {
        std::string text(s, len);
        // Back to the empty path, so that the object stays readable after the throw.
        used_ = 1;
        fullPath_ = empty;
        throw IOException(lang::Format("Path name buffer overflow, {0} bytes. Initial path name was \"{1}\".",
                                       static_cast<double>(len + 1), text));
    }

    // Offsets stay valid as parts are stored; pointers are taken again.
    const char* rest = buffer() + fullPath_;
    size_t lastSlash = std::string::npos;
    for (size_t i = 0; i < len; ++i)
        if (rest[i] == '/') lastSlash = i;
    size_t nameStart = 0;
    if (lastSlash != std::string::npos) {
        directory_ = store(rest, lastSlash + 1);
        rest = buffer() + fullPath_;
        nameStart = lastSlash + 1;
    }
    const char* name = rest + nameStart;
    size_t nameLength = len - nameStart;
    size_t lastDot = std::string::npos;
    for (size_t i = 0; i < nameLength; ++i)
        if (name[i] == '.') lastDot = i;
    // The dot goes with the extension: "a.tar.gz" splits into "a.tar" and ".gz", and ".cfg" has an
    // empty base name.
    if (lastDot != std::string::npos) {
        baseName_ = store(name, lastDot);
        name = buffer() + fullPath_ + nameStart;
        extension_ = store(name + lastDot, nameLength - lastDot);
    } else if (nameLength > 0) {
        baseName_ = store(name, nameLength);
    }
}

// One trailing slash is dropped first, so "a/b/c/" and "a/b/c" both give "a/b".
PathName PathName::getParent() const {
    std::string copy = getFullPath();
    if (!copy.empty() && copy.back() == '/') copy.pop_back();
    size_t slash = copy.rfind('/');
    if (slash == std::string::npos)
        copy.clear();
    else
        copy.resize(slash);
    return PathName(copy);
}

std::string PathName::getFileName() const {
    return std::string(getBaseName()) + getExtension();
}

}  // namespace io
