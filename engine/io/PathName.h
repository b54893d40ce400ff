#pragma once

#include <cstdint>
#include <string>

namespace io {

// A path joined from a folder and a name, with backslashes turned into
// slashes and "." and ".." segments folded, split into drive, directory,
// base name and extension. Everything lives in one fixed buffer inside the
// object, so building and splitting a path allocates nothing.
class PathName {
public:
    static constexpr int kBufferSize = 1024;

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
    const char* getFullPath() const { return buffer_ + fullPath_; }
    // Up to and including the first ":" ("C:"), or empty.
    const char* getDrive() const { return buffer_ + drive_; }
    // After the drive, up to and including the last "/", or empty.
    const char* getDirectory() const { return buffer_ + directory_; }
    // The file name up to its last ".", or the whole file name.
    const char* getBaseName() const { return buffer_ + baseName_; }
    // From the last "." of the file name, or empty.
    const char* getExtension() const { return buffer_ + extension_; }

    std::string toString() const { return getFullPath(); }

private:
    void set(const char* p, size_t pLength, const char* q, size_t qLength, bool hasSecond);
    uint16_t reserve(size_t n);
    uint16_t store(const char* text, size_t length);

    uint16_t fullPath_ = 0;
    uint16_t drive_ = 0;
    uint16_t directory_ = 0;
    uint16_t baseName_ = 0;
    uint16_t extension_ = 0;
    uint16_t used_ = 0;
    char buffer_[kBufferSize];
};

}  // namespace io
