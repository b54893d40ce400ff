#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace io {

// A path joined from a folder and a name, with backslashes turned into
// slashes and "." and ".." segments folded, split into directory, base name
// and extension. A path and its parts live in a buffer inside the object
// when they fit its 1,024 bytes (paths up to about 500 bytes), so building
// and splitting them allocates nothing; longer ones take a buffer on the
// heap. Only a path longer than the system takes (PATH_MAX, 4,096 bytes with
// its NUL) is refused.
//
// A ":" is an ordinary character on this platform: there are no drives, and
// nothing is upper-cased; the drive part is always empty.
class PathName {
public:
    static constexpr int kBufferSize = 1024;
    // The longest full path accepted, its NUL included.
    static constexpr int kMaxPathSize = 4096;

    PathName();
    PathName(const std::string& path);  // NOLINT: paths convert implicitly
    PathName(const char* path);         // NOLINT
    PathName(const std::string& folder, const std::string& name);
    PathName(const PathName& folder, const PathName& name);
    PathName(const PathName& other);
    PathName& operator=(const PathName& other);

    // The folder that contains the path ("a/b" for "a/b/c.png" and for "a/b/").
    PathName getParent() const;
    // Base name followed by extension.
    std::string getFileName() const;

    // The whole normalised path.
    const char* getFullPath() const { return buffer() + fullPath_; }
    // Always empty: no drives on this platform.
    const char* getDrive() const { return buffer() + drive_; }
    // Up to and including the last "/", or empty.
    const char* getDirectory() const { return buffer() + directory_; }
    // The file name up to its last ".", or the whole file name.
    const char* getBaseName() const { return buffer() + baseName_; }
    // From the last "." of the file name, or empty.
    const char* getExtension() const { return buffer() + extension_; }

    std::string toString() const { return getFullPath(); }

private:
    void set(const char* p, size_t pLength, const char* q, size_t qLength, bool hasSecond);
    // Makes room for capacity bytes: the inner buffer, or one on the heap.
    void allocate(size_t capacity);
    uint32_t reserve(size_t n);
    uint32_t store(const char* text, size_t length);
    char* buffer() { return heap_ ? heap_.get() : buffer_; }
    const char* buffer() const { return heap_ ? heap_.get() : buffer_; }

    uint32_t fullPath_ = 0;
    uint32_t drive_ = 0;
    uint32_t directory_ = 0;
    uint32_t baseName_ = 0;
    uint32_t extension_ = 0;
    uint32_t used_ = 0;
    uint32_t capacity_ = kBufferSize;
    std::unique_ptr<char[]> heap_;
    char buffer_[kBufferSize];
};

}  // namespace io
