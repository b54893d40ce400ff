#pragma once

#include <string>

namespace testing_support {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, without a trailing slash.
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Writes bytes to a file, creating or replacing it; throws on failure.
void writeFile(const std::string& path, const std::string& bytes);
// Reads a whole file; throws on failure.
std::string readFile(const std::string& path);

}  // namespace testing_support
