#include "cloud/core/ContentCache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <exception>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpDataWriter.h"
#include "engine/io/AppFolders.h"
#include "engine/io/DirEntry.h"
#include "engine/io/FileSystem.h"
#include "engine/io/IOException.h"
#include "engine/io/PathName.h"
#include "engine/lang/Functor.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
#include "engine/lang/Thread.h"
#include "engine/lang/event/Events.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpStatusText.h"
#include "engine/util/SHA1.h"

namespace qcs {

namespace {

const char* const TAG = "Ads/ContentCache";
// The hash part of every cached file's name.
constexpr size_t HASH_CHARS = 40;

bool isSafeExtension(const std::string& text) {
    if (text.empty() || text.size() > 4) return false;
    for (unsigned char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

void logFailure(const char* what) {
    lang::log::write(TAG, __FILE__, "download", __LINE__, lang::log::LEVEL_ERROR, "Download failed: %s", what);
}

[[noreturn]] void failCacheOpen(const std::string& full, int e) {
    throw io::IOException(
        lang::Format("Failed to open {0} with errno {1} ({2})", full, static_cast<double>(e), std::strerror(e)));
}

// The cache's folder below the cache root, opened one part at a time, each
// part relative to the one above it and never through a symbolic link
// (O_NOFOLLOW), each a real folder of this user's (made, private, when
// missing with create). A link planted as the folder or a folder above it,
// or a folder of another user, is refused with an IOException. Every file
// the cache writes, serves, touches and trims is reached relative to the
// open folder, by its plain name with O_NOFOLLOW: a link swapped in for the
// folder, a folder above it or the file after any check is never followed.
class CacheFolder {
public:
    CacheFolder(const std::string& folder, bool create) {
        const std::string root = io::getCacheRoot();
        if (create && !io::fileExists(root)) io::createDirectory(root, true);
        // The root is the application's own cache folder (io::AppFolders
        // checks it); what lies below it is the cache's.
        m_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            throw io::IOException(lang::Format("The cache root {0} cannot be used: errno {1} ({2})", root,
                                               static_cast<double>(errno), std::strerror(errno)));
        std::string relative;
        size_t start = 0;
        while (start <= folder.size()) {
            size_t end = folder.find('/', start);
            if (end == std::string::npos) end = folder.size();
            const std::string part = folder.substr(start, end - start);
            start = end + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                close();
                throw io::IOException(lang::Format("The cache folder {0} leaves the cache root", folder));
            }
            relative += relative.empty() ? part : "/" + part;
            enter(part, io::rootPath(root, relative), create);
        }
        m_path = io::PathName(io::rootPath(root, relative.empty() ? std::string(".") : relative)).toString();
    }
    ~CacheFolder() { close(); }
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    // The full path of a file of the folder (what users are handed).
    std::string fullPath(const std::string& name) const { return io::PathName(m_path, name).toString(); }

    // A regular file of the folder at name itself, not a link to one.
    bool isPlainFile(const std::string& name) const {
        struct stat st;
        return ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    // A removal that may find nothing to remove; a link goes itself.
    void removeQuietly(const std::string& name) const { ::unlinkat(m_fd, name.c_str(), 0); }
    // Throws when the name is there and cannot be removed.
    void remove(const std::string& name) const {
        if (::unlinkat(m_fd, name.c_str(), 0) != 0 && errno != ENOENT)
            throw io::IOException(lang::Format("Failed to remove {0}: {1}", fullPath(name), std::strerror(errno)));
    }
    void rename(const std::string& from, const std::string& to) const {
        if (::renameat(m_fd, from.c_str(), m_fd, to.c_str()) != 0)
            throw io::IOException(lang::Format("Failed to rename {0} to {1}: {2}", fullPath(from), fullPath(to),
                                               std::strerror(errno)));
    }
    // A new file of this user's only (0600) at name, never through a link.
    int create(const std::string& name) const {
        const int fd = ::openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) failCacheOpen(fullPath(name), errno);
        return fd;
    }
    // Opens the regular file at name, never through a link (nor waiting on
    // a pipe planted there).
    int openPlainFile(const std::string& name) const {
        const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) failCacheOpen(fullPath(name), errno);
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            const int e = errno;
            ::close(fd);
            failCacheOpen(fullPath(name), e);
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            failCacheOpen(fullPath(name), EINVAL);
        }
        return fd;
    }
    // Now as the file's modification time; a link is not followed, and
    // nothing is created.
    void touch(const std::string& name) const {
        if (!isPlainFile(name)) return;
        ::utimensat(m_fd, name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    }

    struct File {
        std::string name;
        int64_t modified;
        uint64_t size;
    };
    // The regular files of the folder and the links in it (a link's own
    // size), folders left out.
    std::vector<File> files() const {
        std::vector<File> found;
        const int copy = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (copy < 0) return found;
        DIR* dir = ::fdopendir(copy);
        if (!dir) {
            ::close(copy);
            return found;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat st;
            if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
            found.push_back({name, int64_t(st.st_mtime), uint64_t(st.st_size)});
        }
        ::closedir(dir);
        return found;
    }

private:
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // Moves into the folder part below the open one.
    void enter(const std::string& part, const std::string& full, bool create) {
        int next = ::openat(m_fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(m_fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
                const int e = errno;
                close();
                throw io::IOException(lang::Format("Failed to create the cache folder {0}: {1}", full, std::strerror(e)));
            }
            next = ::openat(m_fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int e = errno;
            struct stat st;
            const bool link = ::fstatat(m_fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            close();
            if (link)
                throw io::IOException(
                    lang::Format("The cache folder {0} is a symbolic link: refusing to follow it", full));
            if (e == ENOTDIR)
                throw io::IOException(lang::Format(
                    "The cache folder {0} is not a folder of this user's: refusing to use it", full));
            throw io::IOException(lang::Format("The cache folder {0} cannot be used: errno {1} ({2})", full,
                                               static_cast<double>(e), std::strerror(e)));
        }
        struct stat st;
        const bool ours = ::fstat(next, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
        close();
        m_fd = next;
        if (!ours) {
            close();
            throw io::IOException(
                lang::Format("The cache folder {0} is not a folder of this user's: refusing to use it", full));
        }
    }

    int m_fd = -1;
    std::string m_path;
};

// The folder opened, or null (logged) when it fails CacheFolder's checks
// (nothing is created).
std::unique_ptr<CacheFolder> openPlainFolder(const std::string& folder) {
    try {
        return std::make_unique<CacheFolder>(folder, false);
    } catch (const io::IOException& e) {
        lang::log::write(TAG, __FILE__, "openPlainFolder", __LINE__, lang::log::LEVEL_WARNING, "%s", e.what());
        return nullptr;
    }
}

// An output stream onto a file the cache created (CacheFolder::create).
class CacheFileOutput : public io::OutputStream {
public:
    CacheFileOutput(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~CacheFileOutput() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    void write(const void* data, int length) override {
        if (m_fd < 0) throw io::IOException(lang::Format("Write to {0} after its close", m_path));
        const char* p = static_cast<const char*>(data);
        size_t left = length > 0 ? size_t(length) : 0;
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0)
                throw io::IOException(lang::Format("Failed to write {0}: {1}", m_path, std::strerror(errno)));
            p += n;
            left -= size_t(n);
        }
    }
    void close() override {
        if (m_fd < 0) return;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            throw io::IOException(lang::Format("Failed to close {0} with errno {1} ({2})", m_path,
                                               static_cast<double>(errno), std::strerror(errno)));
    }

private:
    int m_fd;
    std::string m_path;
};

// The cached file at name, opened without following a link at any part of
// its path (a link planted after any test fails here): its full path, and
// with withData every byte (more than ContentCache::MAX_DATA_BYTES fails).
std::string readCachedFile(const CacheFolder& folder, const std::string& name, bool withData, std::string& data) {
    const std::string full = folder.fullPath(name);
    const int fd = folder.openPlainFile(name);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (!withData) return full;
    struct stat st;
    if (fstat(fd, &st) != 0) failCacheOpen(full, errno);
    if (uint64_t(st.st_size) > ContentCache::MAX_DATA_BYTES)
        throw io::IOException(lang::Format("{0} is too large to read into memory", full));
    data.reserve(size_t(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failCacheOpen(full, errno);
        if (n == 0) break;
        if (data.size() + size_t(n) > ContentCache::MAX_DATA_BYTES)
            throw io::IOException(lang::Format("{0} is too large to read into memory", full));
        data.append(buffer, size_t(n));
    }
    return full;
}

}  // namespace

struct ContentCache::Core {
    Core(const ContentCache* cache, const std::string& folder, uint32_t maxBytes)
        : owner(cache), maxBytes(maxBytes), folder(folder) {}

    // On the worker.
    void download(const std::string& url, const std::string& extension, bool withData);
    void fetch(const std::string& url, const CacheFolder& files, const std::string& name,
               const std::string& temporary);
    void trim(const CacheFolder& files);
    // LOADED, unless the cache is gone.
    void report(const std::string& url, bool success);
    bool isClosed();
    // One user less of the item; under mutex.
    void releaseItem(Entries::iterator it);

    // Guards entries, headers, owner and closed.
    lang::Mutex mutex;
    const ContentCache* owner;
    bool closed = false;
    const uint32_t maxBytes;
    const std::string folder;
    Entries entries;
    std::vector<std::string> headers;
    std::atomic<int> timeout{DOWNLOAD_TIMEOUT_MS};
    // Set when the cache goes: the running download stops.
    const std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // Last, so that it is destroyed first: its destructor runs the queued
    // tasks while everything they use still exists.
    TaskDispatcher dispatcher;
};

namespace {

// The workers that end released caches, counted so that a caller can wait
// for them. Never destroyed: a cache may go during the process's exit.
struct ReleasedCaches {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

ReleasedCaches& releasedCaches() {
    static ReleasedCaches* const released = new ReleasedCaches;
    return *released;
}

}  // namespace

ContentCache::ContentCache(const std::string& folder, uint32_t maxBytes)
    : m_core(std::make_shared<Core>(this, folder, maxBytes)) {}

ContentCache::~ContentCache() {
    {
        lang::MutexLock lock(m_core->mutex);
        m_core->closed = true;
        m_core->owner = nullptr;
    }
    m_core->cancel->store(true);
    // The dispatcher's destructor waits for its worker: not here, where the
    // main thread may be, but on a worker of its own. Every copy of the body
    // shares one holder, so the core goes once, where the body runs.
    auto holder = std::make_shared<std::shared_ptr<Core>>(std::move(m_core));
    {
        std::lock_guard<std::mutex> lock(releasedCaches().mutex);
        ++releasedCaches().running;
    }
    auto end = [holder] {
        holder->reset();
        ReleasedCaches& released = releasedCaches();
        std::lock_guard<std::mutex> lock(released.mutex);
        --released.running;
        released.changed.notify_all();
    };
    try {
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(end), false));
    } catch (const std::exception& e) {
        // No thread to wait on: wait here (the download was aborted).
        lang::log::write(TAG, __FILE__, "~ContentCache", __LINE__, lang::log::LEVEL_WARNING, "%s", e.what());
        end();
    }
}

void ContentCache::waitForReleasedCaches() {
    ReleasedCaches& released = releasedCaches();
    std::unique_lock<std::mutex> lock(released.mutex);
    released.changed.wait(lock, [&] { return released.running == 0; });
}

void ContentCache::setHeaders(const std::vector<std::string>& lines) {
    lang::MutexLock lock(m_core->mutex);
    m_core->headers = lines;
}

void ContentCache::setTimeout(int milliseconds) {
    m_core->timeout = milliseconds > 0 ? milliseconds : DOWNLOAD_TIMEOUT_MS;
}

std::string ContentCache::fileExtension(const std::string& name) {
    const std::string text = name.substr(0, name.find_first_of("?#"));
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) return std::string();
    std::string extension = text.substr(dot + 1);
    return isSafeExtension(extension) ? extension : std::string();
}

std::string ContentCache::fileName(const std::string& url, const std::string& extension) {
    std::string chosen = extension.empty() ? fileExtension(url) : extension;
    std::string name = util::sha1Hex(url);
    if (isSafeExtension(chosen)) name += "." + chosen;
    return name;
}

void ContentCache::load(const std::string& url, const std::string& extension) {
    queueDownload(url, extension, false);
}

void ContentCache::load(const std::string& url) {
    queueDownload(url, std::string(), true);
}

void ContentCache::queueDownload(const std::string& url, const std::string& extension, bool withData) {
    {
        lang::MutexLock lock(m_core->mutex);
        ++m_core->entries[url].refCount;
    }
    // Queued outside the cache's lock: the dispatcher may join its ended
    // worker here.
    Core* const core = m_core.get();
    try {
        m_core->dispatcher.enqueue([core, url, extension, withData] {
            if (!core->isClosed()) core->download(url, extension, withData);
        });
    } catch (const std::exception& e) {
        // No worker: the user still hears the outcome.
        logFailure(e.what());
        lang::event::post(LOADED, url, false);
    }
}

int32_t ContentCache::userCount(const std::string& url) const {
    lang::MutexLock lock(m_core->mutex);
    auto it = m_core->entries.find(url);
    return it == m_core->entries.end() ? 0 : it->second.refCount;
}

std::string ContentCache::getLocalPath(const std::string& url) {
    std::string path, localPath;
    {
        lang::MutexLock lock(m_core->mutex);
        auto it = m_core->entries.find(url);
        if (it == m_core->entries.end()) return std::string();
        const std::unique_ptr<CacheFolder> files =
            it->second.path.empty() ? nullptr : openPlainFolder(m_core->folder);
        if (!files || !files->isPlainFile(it->second.path)) {
            m_core->releaseItem(it);
            return std::string();
        }
        path = it->second.path;
        localPath = it->second.localPath;
    }
    // The touch makes trim delete the least recently used files first. It
    // never creates the file: a file trimmed meanwhile must not come back
    // empty and be served as the content.
    Core* const core = m_core.get();
    try {
        m_core->dispatcher.enqueue([core, path] {
            if (core->isClosed()) return;
            if (const std::unique_ptr<CacheFolder> files = openPlainFolder(core->folder)) files->touch(path);
        });
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, "getLocalPath", __LINE__, lang::log::LEVEL_WARNING, "Touch failed: %s",
                         e.what());
    }
    return localPath;
}

std::string ContentCache::takeData(const std::string& url) {
    lang::MutexLock lock(m_core->mutex);
    auto it = m_core->entries.find(url);
    if (it == m_core->entries.end()) return std::string();
    std::string data;
    data.swap(it->second.data);
    m_core->releaseItem(it);
    return data;
}

void ContentCache::release(const std::string& url) {
    lang::MutexLock lock(m_core->mutex);
    auto it = m_core->entries.find(url);
    if (it != m_core->entries.end()) m_core->releaseItem(it);
}

void ContentCache::Core::releaseItem(Entries::iterator it) {
    if (--it->second.refCount <= 0) entries.erase(it);
}

bool ContentCache::Core::isClosed() {
    lang::MutexLock lock(mutex);
    return closed;
}

void ContentCache::Core::report(const std::string& url, bool success) {
    // Posted under the lock the cache's destructor takes first: the event
    // is read only while the cache exists.
    lang::MutexLock lock(mutex);
    if (owner) lang::event::post(owner->LOADED, url, success);
}

void ContentCache::Core::download(const std::string& url, const std::string& extension, bool withData) {
    std::unique_ptr<CacheFolder> files;
    std::string temporary;
    try {
        const std::string name = fileName(url, extension);
        files = std::make_unique<CacheFolder>(folder, true);
        temporary = name + ".tmp";
        // Only a regular file of our own counts as cached: anything else at
        // the name (a planted link) goes, and the URL is fetched anew.
        if (!files->isPlainFile(name)) {
            files->removeQuietly(name);
            fetch(url, *files, name, temporary);
        }

        std::string data;
        const std::string localPath = readCachedFile(*files, name, withData, data);
        {
            lang::MutexLock lock(mutex);
            // A URL every user released meanwhile is not brought back: no
            // one would release it again.
            auto it = entries.find(url);
            if (it != entries.end()) {
                it->second.path = name;
                it->second.localPath = localPath;
                if (!data.empty()) it->second.data.swap(data);
            }
        }
        report(url, true);
    } catch (const std::exception& e) {
        logFailure(e.what());
        // Only what this task wrote goes: a file already in place is a
        // complete earlier copy (it is only ever moved there whole).
        if (files && !temporary.empty()) files->removeQuietly(temporary);
        report(url, false);
    }
}

void ContentCache::Core::fetch(const std::string& url, const CacheFolder& files, const std::string& name,
                               const std::string& temporary) {
    trim(files);
    std::vector<std::string> lines;
    {
        lang::MutexLock lock(mutex);
        lines = headers;
    }
    // Whatever is left at the temporary name (a cut transfer, something
    // planted) is removed, never written through.
    files.removeQuietly(temporary);
    HttpDataWriter writer;
    writer.stream = new CacheFileOutput(files.create(temporary), files.fullPath(temporary));
    // A file larger than the whole cache could never be kept: the transfer stops there.
    writer.limit = maxBytes;
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest);
    request->setWriteFunction(net::HttpRequest::WriteFunction(&writer, &HttpDataWriter::writeFunc));
    for (const std::string& line : lines) request->setHeader(line);
    request->setTimeout(timeout);
    request->setCancelFlag(cancel);
    net::HttpResponse response;
    try {
        response = request->executeGet(url);
    } catch (const std::exception&) {
        if (writer.tooLarge)
            throw CloudServiceException("The file is larger than the cache (" + std::to_string(maxBytes) + " bytes)", -1);
        throw;
    }
    if (response.status != 200)
        throw CloudServiceException(net::getHttpStatusText(response.status), response.status);
    if (writer.bytesWritten == 0) throw CloudServiceException("Empty response", -1);
    writer.stream->close();
    writer.stream = nullptr;
    request = nullptr;
    files.rename(temporary, name);
}

void ContentCache::Core::trim(const CacheFolder& files) {
    std::vector<CacheFolder::File> found = files.files();
    uint64_t total = 0;
    for (const CacheFolder::File& file : found) total += file.size;
    if (total <= maxBytes) return;

    // Files of URLs that users hold are in use, also while their download
    // task waits in the queue behind this one.
    std::set<std::string> inUse;
    {
        lang::MutexLock lock(mutex);
        for (const auto& entry : entries) inUse.insert(util::sha1Hex(entry.first));
    }
    std::sort(found.begin(), found.end(),
              [](const CacheFolder::File& a, const CacheFolder::File& b) { return a.modified < b.modified; });
    for (const CacheFolder::File& file : found) {
        if (total <= maxBytes) break;
        if (file.name.size() >= HASH_CHARS && inUse.count(file.name.substr(0, HASH_CHARS))) continue;
        try {
            files.remove(file.name);
            total -= file.size;
        } catch (const io::IOException& e) {
            lang::log::write(TAG, __FILE__, "trim", __LINE__, lang::log::LEVEL_WARNING, "%s", e.what());
        }
    }
}

}  // namespace qcs
