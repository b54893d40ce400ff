/*
 * Expands a glob pattern into a list of matches and steps through it, with the stat data of the
 * current one. The constructor splits the pattern at its last "/" into a folder and a name
 * pattern. For a recursive search collect() first queues the sub-folders; next() then globs the
 * name pattern in each queued folder and gathers the matches in one glob_t. Later calls of next()
 * just move the index, and refresh() loads the data for the new position.
 */
#include "engine/io/FindFile.h"

#include <cerrno>
#include <cstring>
#include <glob.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "engine/io/IOException.h"
#include "engine/lang/Log.h"

namespace io {

namespace {

// Returning 0 tells glob to carry on, so an unreadable folder is logged and skipped without ending
// the search.
int onGlobError(const char* path, int error) {
    lang::log::write("FindFile", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "error_func(%d): %s",
                     error, path);
    return 0;
}

std::string escapeChars(const std::string& text, const char* special) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // strchr also finds the terminating NUL, hence the second test. "a?b" becomes "a[?]b",
        // where the brackets form a class of one character that matches just itself.
        if (std::strchr(special, c) && c != 0) {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

class FindFile::Impl : public lang::Object {
public:
    Impl(const std::string& pattern, int flags) : flags_(flags) {
        // next() reads gl_pathc before its first glob, and the destructor calls globfree even when
        // nothing matched, so both need a zeroed structure.
        std::memset(&glob_, 0, sizeof glob_);
        // Split by hand: a pattern is not a path to fold, and a ":" in a
        // name is no drive on this platform.
        size_t slash = pattern.rfind('/');
        namePattern_ = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
        currentFolder_ = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
        if (flags_ & RECURSIVE) collect(currentFolder_);
        // The starting folder goes in last and next() takes from the back, so its matches come
        // first. With sub-folders a and b, and x inside a, the list is a, b, a/x, start, and the
        // search runs start, a/x, b, a.
        pending_.push_back(currentFolder_);
        next();
    }
    ~Impl() override { globfree(&glob_); }

    bool hasNext() const { return (glob_.gl_pathc != 0 && index_ < glob_.gl_pathc) || !pending_.empty(); }

    void next() {
        if (glob_.gl_pathc != 0 && index_ + 1 < glob_.gl_pathc) {
            ++index_;
            refresh();
            return;
        }
        // Past the last match the list is emptied. pending_ was drained by the constructor's call,
        // so hasNext() turns false.
        if (glob_.gl_pathc != 0) {
            globfree(&glob_);
            glob_.gl_pathc = 0;
            glob_.gl_pathv = nullptr;
            index_ = 0;
        }
        while (!pending_.empty()) {
            currentFolder_ = pending_.back();
            pending_.pop_back();
            int flags = globFlags_;
            // GLOB_APPEND needs a glob_t filled by an earlier call, so it is added only once there
            // are matches. index_ stays 0 throughout, which leaves data_ on the first match.
            if (glob_.gl_pathc != 0) flags |= GLOB_APPEND;
            runGlob(join(currentFolder_, namePattern_), flags);
            refresh();
        }
    }

    const Data& data() const { return data_; }

private:
    void runGlob(const std::string& pattern, int flags) {
        int r = glob(pattern.c_str(), flags & ~GLOB_MAGCHAR, onGlobError, &glob_);
        // No match is a normal outcome and leaves the list empty.
        if (r != 0 && r != GLOB_NOMATCH) {
            int e = errno;
            throw IOException(lang::Format("Error globbing '{0}' with error {1} (errno:{2})", pattern,
                                           static_cast<double>(r), std::strerror(e)));
        }
    }

    void refresh() {
        if (glob_.gl_pathc == 0) return;
        const char* match = glob_.gl_pathv[index_];
        struct stat st;
        data_ = Data();
        // stat follows links, so a link to a folder is reported as a folder. If it fails, as for a
        // dangling link, attributes, time and size stay 0 but the path is still filled in.
        if (stat(match, &st) == 0) {
            data_.attributes = S_ISREG(st.st_mode) ? 1 : S_ISDIR(st.st_mode) ? 8 : 0;
            data_.modificationTime = static_cast<int32_t>(st.st_mtime);
            data_.size = static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
        }
        data_.path = PathName(match);
        data_.text = match;
    }

    // Appends every sub-folder of folder (a pattern) to the pending list,
    // then inside each of them. The found names are literal, so they are escaped before
    // they become patterns of their own. Links are not followed and no folder
    // is entered twice, so a link to ".." cannot make the walk endless and
    // no match is found under two names.
    void collect(const std::string& folder) {
        // Only the outermost call finds the set empty. It records the starting folder itself, with
        // the escapes undone because stat takes a plain path, not a pattern.
        if (visited_.empty()) {
            struct stat st;
            if (stat(folder.empty() ? "." : unescape(folder).c_str(), &st) == 0)
                visited_.insert({st.st_dev, st.st_ino});
        }
        runGlob(join(folder, "*"), globFlags_);
        std::vector<std::string> found;
        for (size_t i = 0; i < glob_.gl_pathc; ++i) {
            const char* match = glob_.gl_pathv[i];
            // Without the "/" that GLOB_MARK adds, which would make lstat follow a link.
            std::string name = match;
            while (name.size() > 1 && name.back() == '/') name.pop_back();
            struct stat st;
            if (lstat(name.c_str(), &st) != 0) {
                lang::log::write("FindFile", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                                 "stat(\"%s\") failed with %s", match, std::strerror(errno));
                continue;
            }
            // The insert fails for a device and inode pair seen before, which drops that folder
            // from both the search and the recursion.
            if (S_ISDIR(st.st_mode) && visited_.insert({st.st_dev, st.st_ino}).second)
                found.push_back(escape(match));
        }
        // The nested calls below reuse glob_, so it is released first; the names live on as copies
        // in found.
        globfree(&glob_);
        std::memset(&glob_, 0, sizeof glob_);
        pending_.insert(pending_.end(), found.begin(), found.end());
        for (const std::string& f : found) collect(f);
        // Searches of a recursive FindFile run without GLOB_MARK.
        globFlags_ = 0;
    }

    // The text a pattern made by escape() stands for.
    static std::string unescape(const std::string& pattern) {
        std::string out;
        for (size_t i = 0; i < pattern.size(); ++i) {
            // Turns "[*]" back into "*".
            if (pattern[i] == '[' && i + 2 < pattern.size() && pattern[i + 2] == ']') {
                out += pattern[i + 1];
                i += 2;
            } else {
                out += pattern[i];
            }
        }
        return out;
    }

    std::set<std::pair<dev_t, ino_t>> visited_;

    std::string namePattern_;
    std::string currentFolder_;
    int flags_;
    std::vector<std::string> pending_;
    Data data_;
    size_t index_ = 0;
    glob_t glob_;
    int globFlags_ = GLOB_MARK;
};

FindFile::FindFile(const std::string& pattern, int flags) : impl_(new Impl(pattern, flags)) {}

FindFile::~FindFile() = default;

bool FindFile::hasNext() const {
    return impl_->hasNext();
}

const FindFile::Data& FindFile::getData() const {
    return impl_->data();
}

void FindFile::next() {
    impl_->next();
}

std::string FindFile::escape(const std::string& literal) {
    return escapeChars(literal, "*?[");
}

std::string FindFile::escapeAllButStar(const std::string& pattern) {
    return escapeChars(pattern, "?[");
}

}  // namespace io
