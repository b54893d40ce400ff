#pragma once

#include <string>

#include "engine/util/JSON.h"

namespace pf {

// A JSON object kept in a private file (mode 0600) under the app-data root:
// user defaults, the keychain, the notification scheduler, the simulated
// store's state. Saves are atomic.
//
// The user's data is never replaced by defaults behind their back: a file
// whose text is not a JSON object is set aside as NAME.corrupt (the reason
// is logged, never the content) before anything is written in its place,
// and a file that exists but cannot be read (no permission, a folder in its
// place, larger than MAX_BYTES) is left alone and nothing is saved over it.
class PrivateJSONFile {
public:
    // name: relative to the app-data root. tag: the log tag.
    PrivateJSONFile(std::string name, std::string tag);

    // The document. A missing file gives an empty object, and so does a
    // corrupt one once it has been set aside. Throws io::IOException when the
    // file cannot be read, and then save() refuses until a load succeeds.
    util::JSON load();
    // Writes the document atomically; throws io::IOException.
    void save(const util::JSON& document);

    // The full path, under the current app-data root.
    std::string path() const;
    const std::string& name() const { return m_name; }

    // Files larger than this are not read.
    static constexpr long MAX_BYTES = 4 * 1024 * 1024;

private:
    std::string m_name;
    std::string m_tag;
    bool m_writable = true;
    std::string m_unreadable;
};

// Moves a file that cannot be parsed out of the way, to path + ".corrupt"
// (or ".corrupt.2" and on while those exist). Returns the new path, or ""
// when it could not be moved (logged under tag).
std::string setAsideCorruptFile(const std::string& path, const std::string& tag);

}  // namespace pf
