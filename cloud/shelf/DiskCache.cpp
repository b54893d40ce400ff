/*
 * Keeps downloaded files in one app-data folder and serves them again as streams. fetch tries the
 * folder first; on a miss it downloads, stores and reopens the file, so the caller reads the kept
 * copy either way. A successful open or store adds the path to m_used, and removeUnused deletes
 * the files whose paths are not in that set. It must therefore run after the load has named its
 * files, or it would remove ones still wanted.
 */
#include "cloud/shelf/DiskCache.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "cloud/core/Sha1.h"
#include "cloud/storage/ExcludeFromBackup.h"
#include "engine/util/BaseN.h"
#include "engine/io/DirEntry.h"
#include "engine/io/FileSystem.h"
#include "engine/io/IOException.h"
#include "engine/io/OutputStream.h"
#include "engine/io/Streams.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"

namespace quilmshelf {

namespace {

constexpr int kChunkBytes = 10240;


}  // namespace

DiskCache::DiskCache(const std::string& name, Download download)
    : m_folder("DiskCache/" + name), m_download(std::move(download)) {}

lang::Ptr<io::InputStream> DiskCache::open(const std::string& fileName) {
    try {
        lang::Ptr<io::InputStream> in = io::openAppDataInput(pathOf(fileName));
        // Marked after the open has succeeded, with the full path that removeUnused looks up.
        m_used.insert(pathOf(fileName));
        return in;
    } catch (const io::IOException&) {
        return nullptr;
    }
}

bool DiskCache::store(const std::string& fileName, io::InputStream& in) {
    try {
        {
            lang::Ptr<io::OutputStream> out = io::openAppDataOutput(pathOf(fileName), true);
            io::copyStream(in, *out);
            out->close();
        }
        // Reached only when copying and closing went through, so a failed store does not mark the
        // file as used.
        m_used.insert(pathOf(fileName));
        qcs::excludeFromBackup(pathOf(fileName));
        return true;
    } catch (const lang::Exception&) {
        return false;
    }
}

lang::Ptr<io::InputStream> DiskCache::fetch(const io::URI& uri) {
    const std::string name = fileNameFor(uri);
    lang::Ptr<io::InputStream> cached = open(name);
    if (cached) return cached;
    lang::Ptr<io::InputStream> downloaded = m_download(uri);
    if (!downloaded) throw lang::Exception(lang::Format("Nothing downloaded from {0}", uri.toString()));
    if (!store(name, *downloaded))
        throw lang::Exception(lang::Format("Could not keep the file of {0}", uri.toString()));
    // The copy has read the downloaded stream to its end, so the caller gets a fresh one from the
    // file.
    lang::Ptr<io::InputStream> stored = open(name);
    if (!stored) throw lang::Exception(lang::Format("Could not read back the file of {0}", uri.toString()));
    return stored;
}

void DiskCache::removeUnused() {
    std::vector<io::DirEntry> files;
    try {
        files = io::appDataFindFiles(m_folder, "*", io::DirEntry::FILE, true);
    } catch (const lang::Exception&) {
        return;  // no folder, nothing to clean
    }
    for (const io::DirEntry& file : files) {
        const std::string path = pathOf(file.name);
        if (m_used.count(path)) continue;
        try {
            io::appDataRemove(path);
        } catch (const lang::Exception& e) {
            lang::log::write("QuilmShelf", __FILE__, "removeUnused", __LINE__, lang::log::LEVEL_WARNING,
                             "Could not remove %s: %s", path.c_str(), e.what());
        }
    }
}

bool DiskCache::streamsEqual(io::InputStream& a, io::InputStream& b) {
    const int available = a.available();
    if (available != b.available()) return false;
    // At least 1, because a buffer of no bytes would make the first read look like the end: 300
    // bytes available give a chunk of 300, none give 1, 50000 give 10240.
    const int chunk = std::max(1, std::min(available, kChunkBytes));
    std::vector<char> left(static_cast<size_t>(chunk)), right(static_cast<size_t>(chunk));
    for (;;) {
        const int n = a.read(left.data(), chunk);
        const int m = b.read(right.data(), chunk);
        if (n != m) return false;
        // The counts are equal here, so both streams ended together after equal chunks.
        if (n <= 0) return true;
        if (!std::equal(left.begin(), left.begin() + n, right.begin())) return false;
    }
}

std::string DiskCache::fileNameFor(const io::URI& uri) {
    std::string name = util::lowerHex(qcs::Sha1::digest(uri.toString()));
    const std::vector<std::string> segments = uri.getPathSegments();
    const std::string last = segments.empty() ? std::string() : segments.back();
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos) return name;
    const std::string extension = last.substr(dot + 1);
    // For a last segment "a.tar.gz" the name ends in ".gz"; "a.jpeg2" and "a." give the bare hash.
    const bool plain = !extension.empty() && extension.size() <= 4 &&
                       std::all_of(extension.begin(), extension.end(), [](unsigned char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                       });
    return plain ? name + "." + extension : name;
}

}  // namespace quilmshelf
