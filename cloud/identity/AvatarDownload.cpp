/*
 * Keeps local copies of listed avatar pictures and downloads only those whose recorded hash or
 * file size does not match. For an asset, fetch derives a file name from the address, compares
 * registry and disk, and if needed streams the body through a PartFile into a temporary file. The
 * finished file is renamed into place before its hash is recorded, so an interrupted run does not
 * pass off an old picture as the new one. An error in the download step ends the loop with a
 * warning, and the paths gathered so far are returned.
 */
#include "cloud/identity/AvatarDownload.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Request.h"
#include "cloud/core/Sha1.h"
#include "engine/util/BaseN.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"

namespace qcs {

namespace {

const char* const FOLDER = "avatarAssets/";
const char* const HASH_KEY_PREFIX = "avatarAsset#";


// The size of a regular file at path (a link is not followed); -1 when none.
int64_t regularFileSize(const std::string& path) {
    struct stat s;
    if (lstat(path.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return -1;
    return static_cast<int64_t>(s.st_size);
}

// The avatar folder, private to the user (0700) as every application file
// is; one made by an earlier version is tightened. A link standing there is
// refused, never followed.
void makePrivateFolder(std::string path) {
    // Without the last "/", so that lstat sees a link as a link.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // mkdir asks for 0700 from the start, so the folder is not open to others even briefly. EEXIST
    // is let through because the checks below decide whether what stands there will do.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    struct stat s;
    if (::lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        throw std::runtime_error(path + " is not a folder");
    // chmod follows links, so it comes after the lstat check. Mode 0755 & 077 gives 055 and is
    // tightened; 0700 gives 0 and is left alone.
    if ((s.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + path + " private: " + std::strerror(errno));
}

// The body of one download, into a ".part" file, refused past the size.
class PartFile {
public:
    PartFile(const std::string& path, int64_t size) : m_path(path), m_size(size) {
        // Whatever stands there (a planted link included) is replaced, never
        // followed.
        ::unlink(path.c_str());
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) throw std::runtime_error(std::string("cannot create ") + path + ": " + std::strerror(errno));
    }
    // Leaving without a successful commit unlinks the temporary file, whichever check threw.
    ~PartFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_committed) ::unlink(m_path.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Receives the body piece by piece from the HTTP client; a return of 0 reports a refusal or a
    // failed write. The length is checked before anything is written, so the file stays within the
    // size: with m_size 100 and 90 written, a piece of 20 would make 110, sets m_tooLong and is
    // refused whole.
    unsigned long write(const char* data, unsigned long length) {
        if (m_written + static_cast<int64_t>(length) > m_size) {
            m_tooLong = true;
            return 0;
        }
        unsigned long done = 0;
        while (done < length) {
            ssize_t n = ::write(m_fd, data + done, length - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                m_failed = true;
                return 0;
            }
            done += static_cast<unsigned long>(n);
        }
        m_written += static_cast<int64_t>(length);
        return length;
    }

    bool tooLong() const { return m_tooLong; }
    bool failed() const { return m_failed; }
    int64_t written() const { return m_written; }

    // fsync comes before the rename, so that the target name is not given to data that has not
    // been flushed. m_committed is set only once the rename has succeeded; until then the
    // destructor still deletes the temporary file.
    void commit(const std::string& target) {
        if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
            m_fd = -1;
            throw std::runtime_error("cannot write " + m_path);
        }
        m_fd = -1;
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            throw std::runtime_error("cannot replace " + target + ": " + std::strerror(errno));
        m_committed = true;
    }

private:
    std::string m_path;
    int64_t m_size;
    int m_fd = -1;
    int64_t m_written = 0;
    bool m_tooLong = false;
    bool m_failed = false;
    bool m_committed = false;
};

void warn(const std::string& message) {
    lang::log::write("", __FILE__, "fetchAvatarAssets", __LINE__, lang::log::LEVEL_WARNING, "%s", message.c_str());
}

}  // namespace

// The extension comes from the text after the last "/", cut at "?" or "#" and lowercased:
// "a/Pic.PNG?v=2" gives "Pic.PNG", then "png", so the name is 40 hex digits plus ".png". An
// extension that is absent or not in the list is left off.
std::string AvatarDownload::fileName(const std::string& url) {
    std::string last = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    last = last.substr(0, last.find_first_of("?#"));
    std::string extension;
    const size_t dot = last.find_last_of('.');
    if (dot != std::string::npos) {
        extension = last.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    static const char* const known[] = {"png", "jpg", "jpeg", "gif", "webp"};
    const bool isKnown = std::find(std::begin(known), std::end(known), extension) != std::end(known);
    return util::lowerHex(Sha1::digest(url)) + (isKnown ? "." + extension : std::string());
}

std::map<int, std::string> AvatarDownload::fetch(const std::vector<AvatarAsset>& assets) {
    std::map<int, std::string> paths;
    CloudRegistry registry;
    for (const AvatarAsset& asset : assets) {
        const std::string name = fileName(asset.url);
        const std::string relative = FOLDER + name;
        const std::string path = io::getAppDataRoot() + relative;
        const std::string hashKey = HASH_KEY_PREFIX + name;
        const std::string stored = registry.read(hashKey);
        if (!stored.empty() && stored == asset.hash && regularFileSize(path) == asset.size) {
            paths[asset.dimension] = relative;
            continue;
        }
        try {
            if (asset.size <= 0 || asset.size > MAX_BYTES)
                throw std::runtime_error("refused avatar size " + std::to_string(asset.size));
            makePrivateFolder(io::getAppDataRoot() + FOLDER);
            PartFile part(path + ".part", asset.size);
            Request request(asset.url);
            net::HttpResponse response;
            try {
                response = HttpClient::instance()->get(
                    request, HttpClient::ProgressFunction(), HttpClient::WriteFunction(&part, &PartFile::write));
            } catch (const std::exception&) {
                // When the body was refused for its length, the client's own error is dropped here
                // and the size message below is reported instead. This is why part is declared
                // outside the inner try.
                if (!part.tooLong()) throw;
            }
            if (part.tooLong()) throw std::runtime_error("Incorrect filesize");
            if (part.failed()) throw std::runtime_error("Unable to save file to device");
            if (response.status != 200)
                throw std::runtime_error("Unable to load resource " + asset.url + " : status " +
                                         std::to_string(response.status));
            // The check in write catches only a body that is too long; a short one shows up here.
            if (part.written() != asset.size) throw std::runtime_error("Incorrect filesize");
            part.commit(path);
            registry.write(hashKey, asset.hash);
            paths[asset.dimension] = relative;
        } catch (const std::exception& e) {
            // A picture never fails what fetched the profile; its next run
            // tries again, since the hash was not written.
            warn(std::string("Avatar not stored: ") + e.what());
            break;
        }
    }
    return paths;
}

}  // namespace qcs
