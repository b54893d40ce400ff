#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/core/TaskDispatcher.h"
#include "engine/lang/Mutex.h"
#include "engine/lang/Object.h"
#include "engine/lang/event/Event.h"

namespace qcs {

// Downloads files named by URL into a folder below the cache root, keeps them
// across runs and gives their users the local path or the bytes. Before every
// network download the least recently used files that no user holds are
// deleted until the folder fits the byte limit. Downloads and file touches
// run one at a time on the cache's own task dispatcher; each ends with LOADED
// (url, success) on the main thread. Users count their interest in a URL with
// load and release, so a file in use is never deleted.
//
// The folder is opened from the cache root one part at a time without
// following a symbolic link at any part, and every file is written, read,
// touched and trimmed relative to it by its plain name without following a
// link: a link planted as the folder, a folder above it or a file is never
// followed, also one swapped in after a check. (getLocalPath hands out a
// path, which its user opens as it will.)
//
// A cached file is named by the SHA-1 of the URL (40 upper-case hex digits)
// and, when there is one, "." and an extension of 1 to 4 letters or digits:
// nothing from the URL but that extension reaches a file name. A download is
// written to that name + ".tmp" and moved into place only when it is whole
// (status 200 and at least one byte); a failed download never removes a
// copy that was already cached.
//
// The public operations belong to the main thread; LOADED carries copies of
// the URL and the flag, never the cache.
class ContentCache : public lang::Object {
public:
    // Called on the main thread once for every download task, in the frame
    // after the task ended, also for URLs no user holds any more.
    const lang::event::Event<void(const std::string& url, bool success)> LOADED;

    static constexpr int DOWNLOAD_TIMEOUT_MS = 120000;
    // load (url) reads the file into memory; a larger file fails that load
    // (and stays cached for loads that only want the path).
    static constexpr size_t MAX_DATA_BYTES = size_t(32) << 20;

    // folder: relative to the cache root. Nothing is touched on disk yet.
    ContentCache(const std::string& folder, uint32_t maxBytes);
    // Returns at once, on the main thread too: the download running now is
    // aborted, queued ones never start, and no LOADED follows. A worker
    // waits for the aborted one to end.
    ~ContentCache() override;
    ContentCache(const ContentCache&) = delete;
    ContentCache& operator=(const ContentCache&) = delete;

    // Header lines ("Name: value") added to every download from now on.
    void setHeaders(const std::vector<std::string>& lines);
    // The time-out of every download from now on (DOWNLOAD_TIMEOUT_MS until
    // set; 0 or less restores it).
    void setTimeout(int milliseconds);

    // One more user of url, and a download task that stores the file (no
    // request when it is cached already). An empty extension means the
    // URL's own (fileExtension); one that is not 1 to 4 letters or digits
    // gives a name without extension.
    void load(const std::string& url, const std::string& extension);
    // The same with the URL's own extension; the task also reads the file's
    // bytes for takeData.
    void load(const std::string& url);
    // The full local path of the cached file (and a touch of it, so that it
    // is trimmed last), or "" when it is not there; "" also drops one user,
    // who calls load again to get it.
    std::string getLocalPath(const std::string& url);
    // The bytes load (url) kept, moved out, and one user less; "" when none.
    std::string takeData(const std::string& url);
    // One user less; the last one forgets the URL (its file stays cached
    // until a trim deletes it).
    void release(const std::string& url);
    // How many users hold url now (loads minus releases).
    int32_t userCount(const std::string& url) const;

    // The text after the last "." of name once a query ("?...") or fragment
    // ("#...") is cut off, when it is 1 to 4 letters or digits; else "".
    static std::string fileExtension(const std::string& name);
    // The cached file's name for url and a load's extension argument.
    static std::string fileName(const std::string& url, const std::string& extension);
    // Blocks until the last task of every cache released before has ended
    // (before the cache root changes, at shutdown).
    static void waitForReleasedCaches();

private:
    struct CacheItem {
        // The file's name in the cache's folder ("" until a download task
        // found the file).
        std::string path;
        // The full path (what getLocalPath returns).
        std::string localPath;
        std::string data;
        // Loads minus releases; an item goes when it reaches 0.
        int32_t refCount = 0;
    };
    using Entries = std::map<std::string, CacheItem>;

    void queueDownload(const std::string& url, const std::string& extension, bool withData);

    // What the tasks use: shared with them, and handed to a worker when the
    // cache goes, so that its last task ends there.
    struct Core;
    std::shared_ptr<Core> m_core;
};

}  // namespace qcs
