#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/util/JSON.h"

namespace pf {

// A JSON object kept in a private file (mode 0600) under the app-data root:
// user defaults, the keychain, the notification scheduler, the simulated
// store's state. Saves are atomic.
//
// The user's data is never replaced by defaults behind their back: a file
// whose text is not a JSON object, or not one of the layout the owner
// checks for, is set aside as NAME.corrupt (the reason is logged, never the
// content) before anything is written in its place, and a file that exists
// but cannot be read (no permission, a folder in its place, larger than
// MAX_BYTES) is left alone and nothing is saved over it.
//
// Every load, save and update holds an exclusive lock on the file NAME.lock
// beside it (mode 0600, never a link), so that writers in other processes,
// other threads and other objects of the same name take turns: update()
// reads, changes and saves as one step, and no writer's change is lost
// between another's read and save.
class PrivateJSONFile {
public:
    // "" when the document has the layout its owner keeps in the file,
    // else why not.
    using LayoutCheck = std::function<std::string(const util::JSON& document)>;

    // The layout of a document whose keys, where present and not null, hold lists.
    static LayoutCheck listsAt(std::vector<std::string> keys);

    // name: relative to the app-data root. tag: the log tag.
    PrivateJSONFile(std::string name, std::string tag, LayoutCheck layout = {});

    // The document. A missing file gives an empty object, and so does a
    // corrupt one once it has been set aside. Throws io::IOException when the
    // file cannot be read, and then save() refuses until a load succeeds.
    util::JSON load();
    // Writes the document atomically; throws io::IOException.
    void save(const util::JSON& document);
    // Loads the document, lets change edit it and saves it when change
    // returns true, all under the lock; returns the document as the file now
    // holds it. Throws io::IOException as load and save do (nothing is saved
    // then); what change throws passes through, and nothing is saved.
    util::JSON update(const std::function<bool(util::JSON& document)>& change);

    // The full path, under the current app-data root.
    std::string path() const;
    const std::string& name() const { return m_name; }

    // Files larger than this are not read.
    static constexpr long MAX_BYTES = 4 * 1024 * 1024;
    // Added to the file's path for the lock's.
    static constexpr const char* LOCK_SUFFIX = ".lock";

private:
    util::JSON loadLocked(const std::string& full);
    void saveLocked(const util::JSON& document);

    std::string m_name;
    std::string m_tag;
    LayoutCheck m_layout;
    std::mutex m_mutex;  // guards the two below
    bool m_writable = true;
    std::string m_unreadable;
};

// Moves a file that cannot be parsed out of the way, to path + ".corrupt"
// (or ".corrupt.2" and on while those exist). Returns the new path, or ""
// when it could not be moved (logged under tag).
std::string setAsideCorruptFile(const std::string& path, const std::string& tag);

}  // namespace pf
