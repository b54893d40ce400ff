/*
 * Wraps the POSIX file calls and turns their errno failures into IOException. The full-path
 * functions do the work; the appData, bundle and cache functions build a full path under their
 * root and hand it on. Most go through rootPath(), while remove and rename use entryPath(), which
 * also refuses the root itself. The stream openers can create missing folders before they
 * construct the stream.
 */
#include "engine/io/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>
#include <utime.h>

#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileInputStream.h"
#include "engine/io/FileOutputStream.h"
#include "engine/io/FileSearch.h"
#include "engine/io/IOException.h"
#include "engine/io/PathName.h"

namespace io {

namespace {

double num(int value) {
    return static_cast<double>(value);
}

// Callback for nftw. A non-zero return stops the walk and becomes the result of nftw, so the first
// entry that cannot be removed ends the removal.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

// Full path under root; refuses the root folder itself ("", "/", "./"),
// which a removal or rename would wipe.
std::string entryPath(const std::string& root, const std::string& relative) {
    std::string full = rootPath(root, relative);
    std::string rel = relative;
    if (!rel.empty() && (rel[0] == '/' || rel[0] == '\\')) rel.erase(0, 1);
    // The root can be spelled in several ways, so the test works on the folded text, without one
    // leading separator and without trailing slashes. Only this test uses the folded form; the
    // caller gets the path as rootPath() built it.
    std::string folded = PathName(rel).toString();
    while (!folded.empty() && folded.back() == '/') folded.pop_back();
    if (folded.empty() || folded == ".")
        throw IOException(lang::Format("Refusing to remove or move the root folder {0}", root));
    return full;
}

bool existsUnder(const std::string& root, const std::string& relative) {
    // rootPath() throws for a refused path; an existence test answers that with false.
    try {
        return fileExists(rootPath(root, relative));
    } catch (const IOException&) {
        return false;
    }
}

std::vector<DirEntry> findUnder(const std::string& root, const std::string& base, const std::string& pattern,
                                int kinds, bool recursive) {
    // rootPath() below covers base alone. The pattern goes to findFiles() as it stands, so a ".."
    // in it has to be refused here.
    checkRelativePath(pattern);
    return findFiles(rootPath(root, base), pattern, kinds, recursive);
}

}  // namespace

bool fileExists(const std::string& path) {
    // access follows symbolic links, so a link whose target is gone counts as missing, as does a
    // path below a folder that may not be searched.
    return access(path.c_str(), F_OK) == 0;
}

void statFile(const std::string& path, struct stat& out) {
    if (stat(path.c_str(), &out) != 0) {
        // errno is copied at once, because building the message makes further library calls that
        // may change it. The other functions here do the same.
        int e = errno;
        throw IOException(
            lang::Format("Failed to stat file '{0}' with errno {1} ({2})", path, num(e), std::strerror(e)));
    }
}

int getFileSize(const std::string& path) {
    struct stat st;
    statFile(path, st);
    // Sizes from 2 GiB up do not fit an int: 3 GiB comes back as -1073741824 and 5 GiB as
    // 1073741824.
    return static_cast<int>(static_cast<uint32_t>(st.st_size));
}

int64_t getModificationTime(const std::string& path) {
    struct stat st;
    statFile(path, st);
    return static_cast<int64_t>(st.st_mtime);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        int e = errno;
        // Only ENOENT means "no". Other failures throw, for example ENOTDIR when a parent in the
        // path is a regular file.
        if (e == ENOENT) return false;
        throw IOException(lang::Format("Failed to check if {0} is a directory with errno {1} ({2})", path,
                                       num(e), std::strerror(e)));
    }
    return S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        int e = errno;
        if (e == ENOENT) return false;
        throw IOException(lang::Format("Failed to check if {0} is a file with errno {1} ({2})", path, num(e),
                                       std::strerror(e)));
    }
    return S_ISREG(st.st_mode);
}

void createDirectory(const std::string& path, bool createParents) {
    if (createParents) createParentDirectories(path);
    // EEXIST is accepted, so it does no harm when another thread or process creates the folder
    // between a caller's check and this call.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        int e = errno;
        throw IOException(lang::Format("Failed to create directory {0} with errno {1} ({2})", path, num(e),
                                       std::strerror(e)));
    }
}

void createParentDirectories(const std::string& path) {
    std::string parent = PathName(path).getParent().toString();
    // Recurses with createDirectory() up to the nearest existing folder, then creates on the way
    // back. For "a/b/c" with nothing there, "a" is made first, then "a/b"; "c" itself is left to
    // the caller. An empty parent ends the climb for a relative path.
    if (!parent.empty() && !isDirectory(parent)) createDirectory(parent, true);
}

void renameFile(const std::string& from, const std::string& to) {
    // rename replaces an existing file at the target in one step, but it cannot move between file
    // systems and then fails with EXDEV.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        int e = errno;
        throw IOException(lang::Format("Failed to rename '{0}' to '{1}' with errno {2} ({3})", from, to,
                                       num(e), std::strerror(e)));
    }
}

void removeFile(const std::string& path) {
    struct stat st;
    int result;
    // lstat: a symbolic link is removed itself, never the tree it points at.
    if (lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        result = unlink(path.c_str());
    } else if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // FTW_DEPTH visits the content before its folder, which must be empty when remove()
        // reaches it. FTW_PHYS keeps the walk from following links, and 64 limits how many folders
        // nftw holds open at once.
        result = nftw(path.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
    } else {
        // No system call has failed in a way to report when the entry is of another kind, so errno
        // is set by hand for the shared error branch below.
        errno = ENOENT;
        result = -1;
    }
    if (result != 0) {
        int e = errno;
        throw IOException(
            lang::Format("Failed to remove {0} with errno {1} ({2})", path, num(e), std::strerror(e)));
    }
}

void touchFile(const std::string& path) {
    if (utime(path.c_str(), nullptr) == 0) return;
    int e = errno;
    // ENOENT alone leads on to creating the file. If a parent folder is missing too, the open
    // below fails and throws, since no folders are made here.
    if (e != ENOENT)
        throw IOException(lang::Format("utime() failed for file '{0}' with errno {1} ({2})", path, num(e),
                                       std::strerror(e)));
    // Without O_TRUNC, a file that someone else creates after the utime call keeps its content.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        e = errno;
        throw IOException(lang::Format("open() failed for file '{0}' with errno {1} ({2})", path, num(e),
                                       std::strerror(e)));
    }
    if (::close(fd) != 0) {
        e = errno;
        throw IOException(lang::Format("close() failed for file '{0}' with errno {1} ({2})", path, num(e),
                                       std::strerror(e)));
    }
}

bool appDataExists(const std::string& path) {
    return existsUnder(getAppDataRoot(), path);
}

bool appDataIsDirectory(const std::string& path) {
    // Unlike appDataExists(), this lets the exception for a refused path through to the caller.
    return isDirectory(rootPath(getAppDataRoot(), path));
}

void appDataCreateDirectory(const std::string& path, bool createParents) {
    createDirectory(rootPath(getAppDataRoot(), path), createParents);
}

void appDataRemove(const std::string& path) {
    removeFile(entryPath(getAppDataRoot(), path));
}

std::vector<DirEntry> appDataFindFiles(const std::string& base, const std::string& pattern, int kinds,
                                       bool recursive) {
    return findUnder(getAppDataRoot(), base, pattern, kinds, recursive);
}

bool bundleExists(const std::string& path) {
    return existsUnder(getBundleRoot(), path);
}

bool cacheIsDirectory(const std::string& path) {
    return isDirectory(rootPath(getCacheRoot(), path));
}

bool cacheIsFile(const std::string& path) {
    return isFile(rootPath(getCacheRoot(), path));
}

int cacheGetFileSize(const std::string& path) {
    return getFileSize(rootPath(getCacheRoot(), path));
}

int64_t cacheGetModificationTime(const std::string& path) {
    return getModificationTime(rootPath(getCacheRoot(), path));
}

void cacheTouch(const std::string& path) {
    touchFile(rootPath(getCacheRoot(), path));
}

void cacheRename(const std::string& from, const std::string& to) {
    std::string a = entryPath(getCacheRoot(), from);
    // Both names are checked before anything moves, so a refused target leaves the source where it
    // was.
    std::string b = entryPath(getCacheRoot(), to);
    renameFile(a, b);
}

void cacheRemove(const std::string& path) {
    removeFile(entryPath(getCacheRoot(), path));
}

void cacheCreateDirectory(const std::string& path, bool createParents) {
    std::string full = rootPath(getCacheRoot(), path);
    // The path was already checked above, so a refused one does not even create the cache root.
    // The root is made with its parents whatever createParents says, which then governs just the
    // folders below it.
    if (!fileExists(getCacheRoot())) createDirectory(getCacheRoot(), true);
    createDirectory(full, createParents);
}

std::vector<DirEntry> cacheFindFiles(const std::string& base, const std::string& pattern, int kinds,
                                     bool recursive) {
    return findUnder(getCacheRoot(), base, pattern, kinds, recursive);
}

lang::Ptr<InputStream> openAppDataInput(const std::string& path) {
    return new AppDataInputStream(path);
}

lang::Ptr<OutputStream> openAppDataOutput(const std::string& path, bool createParents) {
    // Checked ahead of the stream's construction, so that a refused path creates no folders.
    checkRelativePath(path);
    if (createParents) {
        // The parent is still relative to the root here; the appData functions add the root
        // themselves.
        std::string parent = PathName(path).getParent().toString();
        if (!parent.empty() && !appDataIsDirectory(parent)) appDataCreateDirectory(parent, true);
    }
    return new AppDataOutputStream(path);
}

lang::Ptr<InputStream> openCacheInput(const std::string& path) {
    return new FileInputStream(rootPath(getCacheRoot(), path));
}

lang::Ptr<OutputStream> openCacheOutput(const std::string& path, bool createParents) {
    std::string full = rootPath(getCacheRoot(), path);
    // A missing cache root is made even without createParents; otherwise the first write to a
    // fresh cache would fail.
    if (!fileExists(getCacheRoot())) createDirectory(getCacheRoot(), true);
    if (createParents) {
        std::string parent = PathName(full).getParent().toString();
        if (!parent.empty() && !isDirectory(parent)) createDirectory(parent, true);
    }
    // Held in a Ptr before the flag is set, so the stream is released if that call throws. The
    // flag is applied by path, hence after the stream for that path has been opened.
    lang::Ptr<OutputStream> out(new FileOutputStream(full));
    setExcludeFromBackupFlag_iOS(full, true);
    return out;
}

}  // namespace io
