#pragma once

#include <functional>
#include <set>
#include <string>

#include "engine/io/InputStream.h"
#include "engine/io/URI.h"
#include "engine/lang/Ptr.h"

namespace quilmshelf {

// The files of one background load in the folder "DiskCache/<name>" of the
// app-data root, with the names the load opened or stored, so that the
// files no longer named can be removed afterwards. Used by one thread.
class DiskCache {
public:
    // Opens an address for fetch; throws lang::Exception when it cannot.
    using Download = std::function<lang::Ptr<io::InputStream>(const io::URI&)>;

    DiskCache(const std::string& name, Download download);

    // The cached file of that name, or null when it is missing or unreadable.
    lang::Ptr<io::InputStream> open(const std::string& fileName);
    // Copies the stream (from where it stands) into the file, atomically and
    // private to the user; false when that fails.
    bool store(const std::string& fileName, io::InputStream& in);
    // The cached file of the address, downloaded first when missing. Throws
    // lang::Exception when the download or the store fails.
    lang::Ptr<io::InputStream> fetch(const io::URI& uri);
    // Removes every file of the folder that this load neither opened nor
    // stored; a file that cannot be removed is logged and left.
    void removeUnused();

    // Whether the two streams hold the same bytes from where they stand,
    // read in chunks of at most 10240 bytes.
    static bool streamsEqual(io::InputStream& a, io::InputStream& b);
    // The cache file of an address: the SHA-1 of the whole address in hex,
    // then "." and the extension of its last path segment when that is one
    // to four letters or digits. Server text never becomes a path.
    static std::string fileNameFor(const io::URI& uri);

    // "DiskCache/<name>", relative to the app-data root.
    const std::string& folder() const { return m_folder; }
    const std::set<std::string>& used() const { return m_used; }

private:
    std::string pathOf(const std::string& fileName) const { return m_folder + "/" + fileName; }

    std::string m_folder;
    Download m_download;
    std::set<std::string> m_used;
};

}  // namespace quilmshelf
