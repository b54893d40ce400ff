/*
 * Decides whether a local copy can be kept and, if not, replaces it by a checked download. A
 * derived class fetches the records, walks them and supplies loadFromServer; this code compares
 * the stored hash and size, saves the file and reports progress. The byte counters and the loaded
 * and pending lists are shared between that walk and the progress function, so the walk must reset
 * the counters before its first asset.
 */
#include "cloud/storage/AssetsImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Identity.h"
#include "cloud/core/TokenTransport.h"
#include "cloud/storage/AssetFileWriter.h"
#include "cloud/storage/AssetName.h"
#include "cloud/storage/ExcludeFromBackup.h"
#include "cloud/storage/PostToMainThread.h"
#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"

namespace qcs {

AssetsImpl::AssetsImpl(Identity* id) : identity(id) {}

AssetsImpl::~AssetsImpl() = default;

std::string AssetsImpl::cachePath(const std::string& name) {
    return "assets_service/" + name;
}

std::string AssetsImpl::getCachedPath(const std::string& name) {
    if (!isValidAssetName(name)) return std::string();
    const std::string path = cachePath(name);
    // Opening the file is the existence test; the stream is released on return and a failure
    // becomes an empty path.
    try {
        lang::Ptr<io::InputStream> in(new io::AppDataInputStream(path));
        return path;
    } catch (const lang::Exception&) {
        return std::string();
    }
}

std::string AssetsImpl::getCachedHash(const std::string& name) {
    if (getCachedPath(name).empty()) return std::string();
    return CloudRegistry().read("assets#" + name);
}

bool AssetsImpl::httpProgressFunction(double, double received, double, double) {
    // With 300 bytes finished and 50 received of the current file, the report says 350. Repeated
    // values are skipped, and since the last value starts at 0, so is a first report of 0.
    const double value = finishedBytes + received;
    if (value == lastProgressBytes) return true;
    lastProgressBytes = value;
    // The lists are copied because the load goes on changing them before the main thread runs the
    // callback.
    postToMainThread([callback = progressCallback, loaded = loadedAssets, pending = pendingAssets,
                      expected = expectedBytes, value] { callback(loaded, pending, expected, value); });
    return true;
}

const net::HttpRequest::ProgressFunction& AssetsImpl::bindProgress() {
    if (progressCallback)
        progressDelegate.bind(this, &AssetsImpl::httpProgressFunction);
    else
        progressDelegate.clear();
    return progressDelegate;
}

bool AssetsImpl::useCachedCopy(const std::string& name, const AssetInfo& info, const std::string& stored,
                               const char* function) {
    // An empty stored hash never counts as current, even when the record's hash is empty too.
    if (stored.empty() || stored != info.hash) return false;
    const std::string path = cachePath(name);
    // One open and one fstat: a stream would add a buffer and the seeks
    // that find its length, for every asset of every load.
    const std::string file = io::rootPath(io::getAppDataRoot(), path);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fstat(fd, &st) != 0)
            error = errno;
        else if (S_ISDIR(st.st_mode))
            error = EISDIR;
        ::close(fd);
    }
    if (error != 0) {
        lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING,
                         "Unable to open local file while it was supposed to exist: %s : %s ", path.c_str(),
                         lang::Format("Failed to open {0} with errno {1} ({2})", file, static_cast<double>(error),
                                      std::strerror(error))
                             .format()
                             .c_str());
        return false;
    }
    // Pipes and devices have no length to compare.
    if (!S_ISREG(st.st_mode) || static_cast<int64_t>(st.st_size) != static_cast<int64_t>(info.size)) return false;
    const int available = static_cast<int>(st.st_size);
    // Reported before finishedBytes grows, because the progress function adds the two. With 100
    // finished and a copy of 50 it reports 150; adding first would report 200.
    if (progressCallback) httpProgressFunction(0, available, 0, 0);
    finishedBytes += available;
    return true;
}

void AssetsImpl::markLoaded(const std::string& name, const std::string& path) {
    loadedAssets[name] = path;
    auto it = std::find(pendingAssets.begin(), pendingAssets.end(), name);
    if (it != pendingAssets.end()) pendingAssets.erase(it);
}

void AssetsImpl::loadFromServerAndSave(const AssetInfo& info) {
    if (!isValidAssetName(info.name)) throw CloudServiceException("Unable to save file to device");
    // Both refusals come before the stream is opened, so the previous copy and its hash stay
    // untouched.
    if (!plainHttpAllowed && !info.url.empty() && !mayCarryCredentials(info.url)) throw CloudServiceException("Insecure asset address");
    const std::string path = cachePath(info.name);
    try {
        lang::Ptr<io::OutputStream> stream = io::openAppDataOutput(path, true);
        // The write function points at this local object, so loadFromServer must be done with it
        // when it returns.
        AssetFileWriter writer(stream, info.size);
        loadFromServer(info.url, writer.function());
        // Catches short and overlong answers alike, since the writer also counts the bytes it
        // drops.
        if (writer.received() != info.size) throw CloudServiceException("Incorrect file size");
        if (AssetFileWriter::isSha1Digest(info.hash) && !writer.matchesSha1(info.hash))
            throw CloudServiceException("Incorrect file hash");
        // Only a whole, checked download replaces the copy; a stream released
        // without close() discards its temporary file.
        stream->close();
        // Written after close() so that the hash never describes a file that was not put in place.
        // In the other order, a failed close() would leave the new hash beside the old file, which
        // would pass as current if the sizes were equal.
        CloudRegistry().write("assets#" + info.name, info.hash);
    } catch (const CloudServiceException&) {
        // Cloud failures keep their own message and code; other engine exceptions become the
        // general one below.
        throw;
    } catch (const lang::Exception& e) {
        lang::log::write("", __FILE__, "loadFromServerAndSave", __LINE__, lang::log::LEVEL_WARNING,
                         "Unable to save file to device: %s", e.what());
        throw CloudServiceException("Unable to save file to device");
    }
    excludeFromBackup(path);
}

}  // namespace qcs
