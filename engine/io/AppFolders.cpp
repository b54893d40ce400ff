/*
 * Holds the bundle, app-data and cache roots and turns relative paths into paths below a root. At
 * startup initDefaultRoots() picks the folders from the environment, creates and checks the two
 * writable ones, then stores all three. Getters and setters share one mutex, and rootPath() runs
 * checkRelativePath() before joining.
 */
#include "engine/io/AppFolders.h"

#include <mutex>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/IOException.h"
#include "engine/io/PathName.h"

namespace io {

namespace {

std::string& bundleRoot() {
    static std::string root = ".";
    return root;
}
std::string& appDataRoot() {
    static std::string root = ".";
    return root;
}
// Starts empty, unlike the other two; getCacheRoot() takes empty to mean not chosen yet.
std::string& cacheRoot() {
    static std::string root;
    return root;
}
// Guards the three roots: workers read them while the main thread may set
// them, so readers get copies.
std::mutex& rootsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An environment variable's value when it holds an absolute path.
std::string absoluteEnv(const char* name) {
    // A relative value counts as unset, so callers fall through to their default.
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return v;
    return std::string();
}

std::string executableFolder() {
    char buf[4096];
    // readlink() adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Creates each missing parent in turn: "/a/b" tries "/a", then "/a/b". Existing folders are
// accepted and keep their mode; 0700 applies to new ones.
void makeFolders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
                // Saved at once, because building the message could change errno.
                int e = errno;
                throw IOException(lang::Format("Failed to create directory {0} with errno {1} ({2})", partial,
                                               static_cast<double>(e), std::strerror(e)));
            }
        }
        if (i < path.size()) partial += path[i];
    }
}

[[noreturn]] void refuse(const std::string& relative) {
    throw IOException(lang::Format("Refusing path \"{0}\" outside its root folder", relative));
}

}  // namespace

void setBundleRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(rootsMutex());
    bundleRoot() = folder;
}
void setAppDataRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(rootsMutex());
    appDataRoot() = folder;
}
void setCacheRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(rootsMutex());
    cacheRoot() = folder;
}
// Each thread reads into a copy of its own: a root set meanwhile never
// rewrites a string another thread is reading.
std::string& getBundleRoot() {
    // The returned reference stays valid for this thread, but its next call overwrites the text.
    // Writing through it does not change the root.
    thread_local std::string copy;
    std::lock_guard<std::mutex> lock(rootsMutex());
    copy = bundleRoot();
    return copy;
}
std::string& getAppDataRoot() {
    thread_local std::string copy;
    std::lock_guard<std::mutex> lock(rootsMutex());
    copy = appDataRoot();
    return copy;
}

std::string& getCacheRoot() {
    thread_local std::string copy;
    std::lock_guard<std::mutex> lock(rootsMutex());
    std::string& root = cacheRoot();
    // Reads appDataRoot() directly, since getAppDataRoot() would lock the same non-recursive mutex
    // again. The derived path is kept, so a later setAppDataRoot() does not move the cache.
    if (root.empty()) root = PathName(appDataRoot(), "Tessel-Cache").toString();
    copy = root;
    return copy;
}

void initDefaultRoots(const std::string& appName) {
    std::string bundle = absoluteEnv("TESSEL_BUNDLE_ROOT");
    if (bundle.empty()) bundle = executableFolder() + "/bundle";

    // Without HOME there is no folder of this user to fall back on; a shared
    // place (/tmp) would let other users read or plant saves.
    std::string home = absoluteEnv("HOME");
    // Returns a base folder to which the caller adds the app name: HOME=/home/u and "demo" give
    // /home/u/.local/share/demo. A missing HOME throws only if the XDG variable is unset too.
    auto underHome = [&](const char* xdg, const char* below, const char* which) {
        std::string base = absoluteEnv(xdg);
        if (!base.empty()) return base;
        if (home.empty())
            throw IOException(lang::Format(
                "Refusing to choose the {0} folder: HOME is not set (set HOME, {1} or the folder's "
                "TESSEL_ variable)",
                which, xdg));
        return home + below;
    };
    std::string data = absoluteEnv("TESSEL_APPDATA_ROOT");
    if (data.empty()) data = underHome("XDG_DATA_HOME", "/.local/share", "app-data") + "/" + appName;
    std::string cache = absoluteEnv("TESSEL_CACHE_ROOT");
    if (cache.empty()) cache = underHome("XDG_CACHE_HOME", "/.cache", "cache") + "/" + appName;

    // Creation comes first because checkPrivateFolder() rejects a missing folder. The roots are
    // set last, so an exception leaves them unchanged.
    makeFolders(data);
    makeFolders(cache);
    checkPrivateFolder(data, "app-data");
    checkPrivateFolder(cache, "cache");
    setBundleRoot(withSlash(bundle));
    setAppDataRoot(withSlash(data));
    setCacheRoot(withSlash(cache));
}

// Throws unless the folder belongs to the effective user and neither group nor others may write to
// it: mode 0755 passes, 0775 does not.
void checkPrivateFolder(const std::string& folder, const std::string& what) {
    auto refuseFolder = [&](const std::string& why) {
        throw IOException(lang::Format("Refusing the {0} folder {1}: {2}", what, folder, why));
    };
    const uid_t me = geteuid();
    struct stat st;
    // A link in the root's place must be the user's own, and so must what it leads to.
    if (::lstat(folder.c_str(), &st) != 0) {
        int e = errno;
        refuseFolder(std::string(std::strerror(e)));
    }
    if (S_ISLNK(st.st_mode) && st.st_uid != me) refuseFolder("it is a link that belongs to another user");
    // lstat() above described the link itself; stat() follows it, so the remaining checks apply to
    // its target.
    if (::stat(folder.c_str(), &st) != 0) {
        int e = errno;
        refuseFolder(std::string(std::strerror(e)));
    }
    if (!S_ISDIR(st.st_mode)) refuseFolder("it is not a folder");
    if (st.st_uid != me) refuseFolder("it belongs to another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        refuseFolder(std::string("other users may write to it (mode ") + mode + ")");
    }
}

void checkRelativePath(const std::string& relative) {
    // C file calls stop at a NUL, so they would open a shorter path than the one checked here.
    if (relative.find('\0') != std::string::npos) {
        throw IOException(lang::Format("Refusing path \"{0}\" with a NUL byte", relative.c_str()));
    }
    std::string p = relative;
    // Backslashes count as separators in this working copy, so "a\..\b" is refused as well.
    for (char& c : p)
        if (c == '\\') c = '/';
    if (!p.empty() && p[0] == '/') p.erase(0, 1);
    // One leading slash is allowed; a second, as in "//etc", is refused.
    if (!p.empty() && p[0] == '/') refuse(relative);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        // Compares whole segments: "a/../b" is refused, while "a..b" passes.
        if (p.compare(start, end - start, "..") == 0) refuse(relative);
        start = end + 1;
    }
}

std::string rootPath(const std::string& root, const std::string& relative) {
    checkRelativePath(relative);
    std::string rel = relative;
    // Drops the one leading slash the check permits, so that the path is joined as a relative one.
    if (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    return PathName(root, rel).toString();
}

// Does nothing in this implementation; both arguments are ignored.
void setExcludeFromBackupFlag_iOS(const std::string&, bool) {}

}  // namespace io
