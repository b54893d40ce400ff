/*
 * Finds files and folders under a base folder by a pattern whose segments may hold "*". findFiles
 * splits the pattern at "/", keeps a list of candidate folders relative to the base, and narrows
 * or extends it segment by segment. listDirectory then matches the last segment in each candidate.
 * With recursive set, addSubfolders first adds the whole tree below the base to the candidates, so
 * the pattern is tried from each of those folders.
 */
#include "engine/io/FileSearch.h"

#include <set>
#include <sys/stat.h>
#include <utility>

#include "engine/io/FindFile.h"
#include "engine/io/IOException.h"

namespace io {

namespace {

// Names found on disk are joined as they are: no folding, no drive letters.
std::string join(const std::string& folder, const std::string& name) {
    // An empty side adds no separator, so names relative to the base never gain a leading "/": ""
    // and "a" give "a", "/" and "a" give "/a".
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

using FolderSet = std::set<std::pair<dev_t, ino_t>>;

// 1 for a folder, 2 for a regular file, 0 otherwise (also when missing).
int kindOf(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder here, unlike in the walk below.
    if (stat(path.c_str(), &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 1 : S_ISREG(st.st_mode) ? 2 : 0;
}

// Appends the sub-folders of folder in depth-first pre-order. Links are not
// followed and no folder is entered twice (a bind mount can lead back up),
// so a link to ".." cannot make the walk endless and every file is listed
// under one name only.
void addSubfolders(const std::string& base, const std::string& folder, std::vector<std::string>& list,
                   FolderSet& visited) {
    std::vector<DirEntry> found;
    // The empty name pattern lists the folder's own contents.
    listDirectory(base, folder, "", DirEntry::DIRECTORY, found);
    for (const DirEntry& e : found) {
        struct stat st;
        // lstat describes the link itself, which is not a folder, so links drop out here.
        if (lstat(join(base, e.name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // Device and inode together identify a folder whatever path led to it; insert reports
        // false when the pair is already known.
        if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
        list.push_back(e.name);
        addSubfolders(base, e.name, list, visited);
    }
}

}  // namespace

// Appends to out without clearing it, so results of several folders can be gathered. kinds is a
// set of bits: 1 for files, 2 for folders, 3 for both.
void listDirectory(const std::string& base, const std::string& folder, const std::string& namePattern,
                   int kinds, std::vector<DirEntry>& out) {
    std::string inside = join(base, folder);
    std::string pattern;
    // Without a star the name is looked up directly. A missing one, or a device or pipe, gives
    // nothing; a folder stands for its contents, which is how an empty pattern lists inside
    // itself.
    if (namePattern.find('*') == std::string::npos) {
        std::string full = join(inside, namePattern);
        int kind = kindOf(full);
        if (kind == 0) return;
        pattern = kind == 1 ? join(FindFile::escape(full), "*") : FindFile::escape(full);
    } else {
        // Escaping keeps special characters in real folder names from acting as a pattern; only
        // the stars of namePattern stay active.
        pattern = join(FindFile::escape(inside), FindFile::escapeAllButStar(namePattern));
    }
    for (FindFile f(pattern, 0); f.hasNext(); f.next()) {
        const FindFile::Data& d = f.getData();
        if (d.attributes & 8) {
            if (!(kinds & DirEntry::DIRECTORY)) continue;
            std::string path = d.text;
            // A closing "/" would make the last segment empty. With folder "data", a hit
            // "/base/data/maps/" is cut to "maps" and stored as "data/maps".
            if (!path.empty() && path.back() == '/') path.pop_back();
            size_t slash = path.rfind('/');
            out.push_back({join(folder, slash == std::string::npos ? path : path.substr(slash + 1)),
                           DirEntry::DIRECTORY});
        } else if (kinds & DirEntry::FILE) {
            size_t slash = d.text.rfind('/');
            out.push_back({join(folder, slash == std::string::npos ? d.text : d.text.substr(slash + 1)),
                           DirEntry::FILE});
        }
    }
}

std::vector<DirEntry> findFiles(const std::string& base, const std::string& pattern, int kinds,
                                bool recursive) {
    // The base is taken literally, and a star in it is refused rather than searched for.
    if (base.find('*') != std::string::npos)
        throw IOException(lang::Format("base directory must not contain asterisks"));

    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        size_t slash = pattern.find('/', start);
        if (slash == std::string::npos) {
            components.push_back(pattern.substr(start));  // the name pattern, kept even when empty
            break;
        }
        if (slash > start) components.push_back(pattern.substr(start, slash - start));
        start = slash + 1;
    }
    std::string namePattern = components.back();
    components.pop_back();

    // The empty string stands for the base itself.
    std::vector<std::string> candidates{""};
    if (recursive) {
        FolderSet visited;
        struct stat st;
        // The base counts as visited from the start, so a mount leading back to it is not entered.
        // stat is used because the base may itself be a link.
        if (stat(base.empty() ? "." : base.c_str(), &st) == 0) visited.insert({st.st_dev, st.st_ino});
        addSubfolders(base, "", candidates, visited);
    }

    for (const std::string& component : components) {
        std::vector<std::string> next;
        for (const std::string& candidate : candidates) {
            if (component.find('*') == std::string::npos) {
                // Joined without a look at the disk; whether the folder exists matters only once
                // something is listed in it.
                next.push_back(join(candidate, component));
            } else {
                std::vector<DirEntry> found;
                listDirectory(base, candidate, component, DirEntry::DIRECTORY, found);
                // These names already contain the candidate, being relative to the base, so they
                // replace it as they are.
                for (const DirEntry& e : found) next.push_back(e.name);
            }
        }
        // If no folder matched, the list is now empty and so is the final result.
        candidates.swap(next);
    }

    std::vector<DirEntry> result;
    for (const std::string& candidate : candidates)
        listDirectory(base, candidate, namePattern, kinds, result);
    return result;
}

}  // namespace io
