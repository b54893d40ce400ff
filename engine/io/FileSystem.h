#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/io/DirEntry.h"
#include "engine/io/InputStream.h"
#include "engine/io/OutputStream.h"
#include "engine/lang/Ptr.h"

namespace io {

// Full-path operations over the POSIX file calls. Failures throw
// io::IOException with the path, errno and its text.

// A file or folder exists; never throws.
bool fileExists(const std::string& path);
void statFile(const std::string& path, struct stat& out);
// The low 32 bits of the size.
int getFileSize(const std::string& path);
// Seconds since 1970.
int64_t getModificationTime(const std::string& path);
// False for a missing path.
bool isDirectory(const std::string& path);
// False for a missing path.
bool isFile(const std::string& path);
// Mode 0777 before the umask; an existing folder is no error.
void createDirectory(const std::string& path, bool createParents);
// Creates the missing folders above path.
void createParentDirectories(const std::string& path);
void renameFile(const std::string& from, const std::string& to);
// Removes a file, or a folder with all its content (symbolic links are
// removed, never followed).
void removeFile(const std::string& path);
// Sets the times to now, creating an empty file (mode 0600) when missing.
void touchFile(const std::string& path);

// The same, on paths relative to a root. A path with a NUL byte, a ".."
// segment or an absolute form is refused (io::checkRelativePath) before
// anything is touched; the existence tests answer false for it instead.
// The remove operations also refuse the root folder itself.
bool appDataExists(const std::string& path);
bool appDataIsDirectory(const std::string& path);
void appDataCreateDirectory(const std::string& path, bool createParents);
void appDataRemove(const std::string& path);
std::vector<DirEntry> appDataFindFiles(const std::string& base, const std::string& pattern, int kinds,
                                       bool recursive);
bool bundleExists(const std::string& path);
bool cacheIsDirectory(const std::string& path);
bool cacheIsFile(const std::string& path);
int cacheGetFileSize(const std::string& path);
int64_t cacheGetModificationTime(const std::string& path);
void cacheTouch(const std::string& path);
void cacheRename(const std::string& from, const std::string& to);
void cacheRemove(const std::string& path);
void cacheCreateDirectory(const std::string& path, bool createParents);
std::vector<DirEntry> cacheFindFiles(const std::string& base, const std::string& pattern, int kinds,
                                     bool recursive);

// Stream openers.
lang::Ptr<InputStream> openAppDataInput(const std::string& path);
// An atomic save (io::AppDataOutputStream); with createParents the missing
// folders above it are made first.
lang::Ptr<OutputStream> openAppDataOutput(const std::string& path, bool createParents);
lang::Ptr<InputStream> openCacheInput(const std::string& path);
// Writes the cache file in place; the cache root (and with createParents the
// folders above the file) are made when missing.
lang::Ptr<OutputStream> openCacheOutput(const std::string& path, bool createParents);

}  // namespace io
