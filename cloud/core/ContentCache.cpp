#include "cloud/core/ContentCache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// A removal that may find nothing to remove. A symbolic link is removed
// itself, never followed.
void removeQuietly(const std::string& path) {
    try {
        io::cacheRemove(path);
    } catch (const io::IOException&) {
    }
}

// A regular file at the cache path itself, not a symbolic link to one.
bool isPlainCacheFile(const std::string& path) {
    try {
        struct stat st;
        return lstat(io::rootPath(io::getCacheRoot(), path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    } catch (const io::IOException&) {
        return false;
    }
}

// The cache's folder below the cache root, each of its parts a real folder
// of this user (made, private, when missing with create). A symbolic link
// planted as the folder or as a folder above it, or a folder of another
// user, is refused with an IOException, never followed: everything the
// cache writes, serves and trims goes through it.
void checkCacheFolder(const std::string& folder, bool create) {
    const std::string root = io::getCacheRoot();
    if (create && !io::fileExists(root)) io::createDirectory(root, true);
    std::string relative;
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        const std::string part = folder.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") throw io::IOException(lang::Format("The cache folder {0} leaves the cache root", folder));
        relative += relative.empty() ? part : "/" + part;
        const std::string full = io::rootPath(root, relative);
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) {
            const int e = errno;
            if (e != ENOENT || !create)
                throw io::IOException(lang::Format("The cache folder {0} cannot be used: errno {1} ({2})", full,
                                                   static_cast<double>(e), std::strerror(e)));
            if (::mkdir(full.c_str(), 0700) != 0 && errno != EEXIST)
                throw io::IOException(lang::Format("Failed to create the cache folder {0}: {1}", full,
                                                   std::strerror(errno)));
            if (lstat(full.c_str(), &st) != 0)
                throw io::IOException(lang::Format("The cache folder {0} cannot be used: {1}", full,
                                                   std::strerror(errno)));
        }
        if (S_ISLNK(st.st_mode))
            throw io::IOException(
                lang::Format("The cache folder {0} is a symbolic link: refusing to follow it", full));
        if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            throw io::IOException(lang::Format(
                "The cache folder {0} is not a folder of this user's: refusing to use it", full));
    }
}

// The folder passes checkCacheFolder (nothing is created).
bool isInPlainFolder(const std::string& folder) {
    try {
        checkCacheFolder(folder, false);
        return true;
    } catch (const io::IOException& e) {
        lang::log::write(TAG, __FILE__, "checkCacheFolder", __LINE__, lang::log::LEVEL_WARNING, "%s", e.what());
        return false;
    }
}

[[noreturn]] void failCacheOpen(const std::string& full, int e) {
    throw io::IOException(
        lang::Format("Failed to open {0} with errno {1} ({2})", full, static_cast<double>(e), std::strerror(e)));
}

// The cached file at path, opened without following a link at its name (a
// link planted after any test fails here): its full path, and with withData
// every byte (more than ContentCache::MAX_DATA_BYTES fails).
std::string readCachedFile(const std::string& path, bool withData, std::string& data) {
    const std::string full = io::PathName(io::rootPath(io::getCacheRoot(), path)).toString();
    const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) failCacheOpen(full, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) failCacheOpen(full, errno);
    if (!S_ISREG(st.st_mode)) failCacheOpen(full, EINVAL);
    if (!withData) return full;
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
    void fetch(const std::string& url, const std::string& path, const std::string& temporary);
    void trim();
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
        if (it->second.path.empty() || !isInPlainFolder(m_core->folder) || !isPlainCacheFile(it->second.path)) {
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
            if (!core->isClosed() && isInPlainFolder(core->folder) && isPlainCacheFile(path)) io::cacheTouch(path);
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
    std::string temporary;
    try {
        const std::string path = io::PathName(folder, fileName(url, extension)).toString();
        temporary = path + ".tmp";
        checkCacheFolder(folder, true);
        // Only a regular file of our own counts as cached: anything else at
        // the name (a planted link) goes, and the URL is fetched anew.
        if (!isPlainCacheFile(path)) {
            removeQuietly(path);
            fetch(url, path, temporary);
        }

        std::string data;
        const std::string localPath = readCachedFile(path, withData, data);
        {
            lang::MutexLock lock(mutex);
            // A URL every user released meanwhile is not brought back: no
            // one would release it again.
            auto it = entries.find(url);
            if (it != entries.end()) {
                it->second.path = path;
                it->second.localPath = localPath;
                if (!data.empty()) it->second.data.swap(data);
            }
        }
        report(url, true);
    } catch (const std::exception& e) {
        logFailure(e.what());
        // Only what this task wrote goes: a file already in place is a
        // complete earlier copy (it is only ever moved there whole).
        if (!temporary.empty()) removeQuietly(temporary);
        report(url, false);
    }
}

void ContentCache::Core::fetch(const std::string& url, const std::string& path, const std::string& temporary) {
    trim();
    std::vector<std::string> lines;
    {
        lang::MutexLock lock(mutex);
        lines = headers;
    }
    // Whatever is left at the temporary name (a cut transfer, something
    // planted) is removed, never written through.
    removeQuietly(temporary);
    HttpDataWriter writer;
    writer.stream = io::openCacheOutput(temporary, false);
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest);
    request->setWriteFunction(net::HttpRequest::WriteFunction(&writer, &HttpDataWriter::writeFunc));
    for (const std::string& line : lines) request->setHeader(line);
    request->setTimeout(timeout);
    request->setCancelFlag(cancel);
    const net::HttpResponse response = request->executeGet(url);
    if (response.status != 200)
        throw CloudServiceException(net::getHttpStatusText(response.status), response.status);
    if (writer.bytesWritten == 0) throw CloudServiceException("Empty response", -1);
    writer.stream->close();
    writer.stream = nullptr;
    request = nullptr;
    io::cacheRename(temporary, path);
}

void ContentCache::Core::trim() {
    struct FileRecord {
        std::string path;
        std::string name;
        int64_t modified;
        uint64_t size;
    };
    std::vector<FileRecord> files;
    uint64_t total = 0;
    for (const io::DirEntry& entry : io::cacheFindFiles(folder, "", io::DirEntry::FILE, false)) {
        const std::string path = io::PathName(folder, entry.name).toString();
        struct stat st;
        try {
            io::statFile(io::rootPath(io::getCacheRoot(), path), st);
        } catch (const io::IOException&) {
            continue;  // gone meanwhile
        }
        files.push_back({path, entry.name, int64_t(st.st_mtime), uint64_t(st.st_size)});
        total += uint64_t(st.st_size);
    }
    if (total <= maxBytes) return;

    // Files of URLs that users hold are in use, also while their download
    // task waits in the queue behind this one.
    std::set<std::string> inUse;
    {
        lang::MutexLock lock(mutex);
        for (const auto& entry : entries) inUse.insert(util::sha1Hex(entry.first));
    }
    std::sort(files.begin(), files.end(),
              [](const FileRecord& a, const FileRecord& b) { return a.modified < b.modified; });
    for (const FileRecord& file : files) {
        if (total <= maxBytes) break;
        if (file.name.size() >= HASH_CHARS && inUse.count(file.name.substr(0, HASH_CHARS))) continue;
        try {
            io::cacheRemove(file.path);
            total -= file.size;
        } catch (const io::IOException& e) {
            lang::log::write(TAG, __FILE__, "trim", __LINE__, lang::log::LEVEL_WARNING, "%s", e.what());
        }
    }
}

}  // namespace qcs
