#include "cloud/core/ContentCache.h"

#include <algorithm>
#include <exception>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpDataWriter.h"
#include "engine/io/AppFolders.h"
#include "engine/io/DirEntry.h"
#include "engine/io/FileSystem.h"
#include "engine/io/IOException.h"
#include "engine/io/PathName.h"
#include "engine/lang/Log.h"
#include "engine/lang/MutexLock.h"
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

// Every byte of the stream, however the reads split them; more than
// ContentCache::MAX_DATA_BYTES fails.
std::string readWhole(io::InputStream& in) {
    std::string bytes;
    const int announced = in.available();
    if (announced > 0) bytes.reserve(std::min<size_t>(size_t(announced), ContentCache::MAX_DATA_BYTES));
    char buffer[64 * 1024];
    for (;;) {
        const int n = in.read(buffer, sizeof buffer);
        if (n <= 0) break;
        if (bytes.size() + size_t(n) > ContentCache::MAX_DATA_BYTES)
            throw io::IOException(lang::Format("{0} is too large to read into memory", in.toString()));
        bytes.append(buffer, size_t(n));
    }
    return bytes;
}

}  // namespace

ContentCache::ContentCache(const std::string& folder, uint32_t maxBytes) : m_maxBytes(maxBytes), m_folder(folder) {}

// m_dispatcher, the last member, goes first and runs what is queued.
ContentCache::~ContentCache() = default;

void ContentCache::setHeaders(const std::vector<std::string>& lines) {
    lang::MutexLock lock(m_mutex);
    m_headers = lines;
}

void ContentCache::setTimeout(int milliseconds) {
    m_timeout = milliseconds > 0 ? milliseconds : DOWNLOAD_TIMEOUT_MS;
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
        lang::MutexLock lock(m_mutex);
        ++m_entries[url].refCount;
    }
    // Queued outside the cache's lock: the dispatcher may join its ended
    // worker here.
    try {
        m_dispatcher.enqueue([this, url, extension, withData] { download(url, extension, withData); });
    } catch (const std::exception& e) {
        // No worker: the user still hears the outcome.
        logFailure(e.what());
        lang::event::post(LOADED, url, false);
    }
}

std::string ContentCache::getLocalPath(const std::string& url) {
    std::string path, localPath;
    {
        lang::MutexLock lock(m_mutex);
        auto it = m_entries.find(url);
        if (it == m_entries.end()) return std::string();
        if (it->second.path.empty() || !io::cacheIsFile(it->second.path)) {
            releaseItem(it);
            return std::string();
        }
        path = it->second.path;
        localPath = it->second.localPath;
    }
    // The touch makes trim delete the least recently used files first. It
    // never creates the file: a file trimmed meanwhile must not come back
    // empty and be served as the content.
    try {
        m_dispatcher.enqueue([path] {
            if (io::cacheIsFile(path)) io::cacheTouch(path);
        });
    } catch (const std::exception& e) {
        lang::log::write(TAG, __FILE__, "getLocalPath", __LINE__, lang::log::LEVEL_WARNING, "Touch failed: %s",
                         e.what());
    }
    return localPath;
}

std::string ContentCache::takeData(const std::string& url) {
    lang::MutexLock lock(m_mutex);
    auto it = m_entries.find(url);
    if (it == m_entries.end()) return std::string();
    std::string data;
    data.swap(it->second.data);
    releaseItem(it);
    return data;
}

void ContentCache::release(const std::string& url) {
    lang::MutexLock lock(m_mutex);
    auto it = m_entries.find(url);
    if (it != m_entries.end()) releaseItem(it);
}

void ContentCache::releaseItem(Entries::iterator it) {
    if (--it->second.refCount <= 0) m_entries.erase(it);
}

void ContentCache::download(const std::string& url, const std::string& extension, bool withData) {
    std::string temporary;
    try {
        const std::string path = io::PathName(m_folder, fileName(url, extension)).toString();
        temporary = path + ".tmp";
        if (!io::cacheIsDirectory(m_folder)) io::cacheCreateDirectory(m_folder, false);
        if (!io::cacheIsFile(path)) fetch(url, path, temporary);

        lang::Ptr<io::InputStream> in = io::openCacheInput(path);
        const std::string localPath = in->toString();
        std::string data;
        if (withData) data = readWhole(*in);
        in = nullptr;
        {
            lang::MutexLock lock(m_mutex);
            // A URL every user released meanwhile is not brought back: no
            // one would release it again.
            auto it = m_entries.find(url);
            if (it != m_entries.end()) {
                it->second.path = path;
                it->second.localPath = localPath;
                if (!data.empty()) it->second.data.swap(data);
            }
        }
        lang::event::post(LOADED, url, true);
    } catch (const std::exception& e) {
        logFailure(e.what());
        // Only what this task wrote goes: a file already in place is a
        // complete earlier copy (it is only ever moved there whole).
        if (!temporary.empty()) removeQuietly(temporary);
        lang::event::post(LOADED, url, false);
    }
}

void ContentCache::fetch(const std::string& url, const std::string& path, const std::string& temporary) {
    trim();
    std::vector<std::string> headers;
    {
        lang::MutexLock lock(m_mutex);
        headers = m_headers;
    }
    // Whatever is left at the temporary name (a cut transfer, something
    // planted) is removed, never written through.
    removeQuietly(temporary);
    HttpDataWriter writer;
    writer.stream = io::openCacheOutput(temporary, false);
    lang::Ptr<net::HttpRequest> request(new net::HttpRequest);
    request->setWriteFunction(net::HttpRequest::WriteFunction(&writer, &HttpDataWriter::writeFunc));
    for (const std::string& line : headers) request->setHeader(line);
    request->setTimeout(m_timeout);
    const net::HttpResponse response = request->executeGet(url);
    if (response.status != 200)
        throw CloudServiceException(net::getHttpStatusText(response.status), response.status);
    if (writer.bytesWritten == 0) throw CloudServiceException("Empty response", -1);
    writer.stream->close();
    writer.stream = nullptr;
    request = nullptr;
    io::cacheRename(temporary, path);
}

void ContentCache::trim() {
    struct FileRecord {
        std::string path;
        std::string name;
        int64_t modified;
        uint64_t size;
    };
    std::vector<FileRecord> files;
    uint64_t total = 0;
    for (const io::DirEntry& entry : io::cacheFindFiles(m_folder, "", io::DirEntry::FILE, false)) {
        const std::string path = io::PathName(m_folder, entry.name).toString();
        struct stat st;
        try {
            io::statFile(io::rootPath(io::getCacheRoot(), path), st);
        } catch (const io::IOException&) {
            continue;  // gone meanwhile
        }
        files.push_back({path, entry.name, int64_t(st.st_mtime), uint64_t(st.st_size)});
        total += uint64_t(st.st_size);
    }
    if (total <= m_maxBytes) return;

    // Files of URLs that users hold are in use, also while their download
    // task waits in the queue behind this one.
    std::set<std::string> inUse;
    {
        lang::MutexLock lock(m_mutex);
        for (const auto& entry : m_entries) inUse.insert(util::sha1Hex(entry.first));
    }
    std::sort(files.begin(), files.end(),
              [](const FileRecord& a, const FileRecord& b) { return a.modified < b.modified; });
    for (const FileRecord& file : files) {
        if (total <= m_maxBytes) break;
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
