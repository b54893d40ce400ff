#include "engine/pf/linux/FileUserDefaults.h"

#include "engine/lang/Log.h"

namespace pf {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

FileUserDefaults::FileUserDefaults() : m_file(FILE_NAME, "UserDefaults") {
    registerDefaults(readSettingsBundleDefaults());
}

void FileUserDefaults::synchronize() {
    const std::string path = m_file.path();
    struct stat now{};
    bool exists = ::stat(path.c_str(), &now) == 0;
    if (m_loaded && path == m_loadedPath && exists == m_seenExists && (!exists || sameFile(now, m_seen))) return;
    try {
        m_values = m_file.load();
    } catch (const std::exception&) {
        m_values = util::JSON(util::JSON::ObjectType());  // logged by the file; the file stays
    }
    m_loaded = true;
    m_loadedPath = path;
    // What is there now: a corrupt file has moved away.
    m_seenExists = ::stat(path.c_str(), &m_seen) == 0;
}

std::optional<util::JSON> FileUserDefaults::value(const std::string& key) {
    if (!m_loaded) synchronize();
    if (m_values.hasKey(key)) return m_values.get(key);
    if (m_defaults.hasKey(key)) return m_defaults.get(key);
    return std::nullopt;
}

void FileUserDefaults::setValue(const std::string& key, const util::JSON& value) {
    // Start from the file as it is now, never from a stale copy, and save
    // before any other writer of the file can come in between.
    m_loaded = false;
    util::JSON document = m_file.update([&](util::JSON& values) {
        // A value the file holds already is not written again: a durable
        // write on the main thread is a long frame, and callers set the same
        // values over and over (the social services at every channel open).
        if (values.hasKey(key) && values.get(key).toString() == value.toString()) return false;
        values[key] = value;
        return true;
    });
    m_values = document;
    m_loaded = true;
    m_loadedPath = m_file.path();
    m_seenExists = ::stat(m_loadedPath.c_str(), &m_seen) == 0;
}

void FileUserDefaults::registerDefaults(const util::JSON::ObjectType& defaults) {
    for (const auto& [key, value] : defaults) m_defaults[key] = value;
}

}  // namespace pf
