#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace localcloud {

// The folder where a cloud keeps its state: one JSON file per name
// (<dir>/<name>.json), each written atomically and privately.
class StateFolder {
public:
    // Creates the folder (mode 0700) when it is missing; throws
    // std::runtime_error when it cannot.
    explicit StateFolder(std::string dir);

    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& name) const;

    // Writes NAME.json.tmp (a stale one removed first, then created new with
    // O_EXCL|O_NOFOLLOW and mode 0600, so a file or link planted at that name
    // is never written through), syncs it, renames it over NAME.json and
    // syncs the folder. Throws std::runtime_error on any failure; NAME.json
    // then keeps what it held.
    void write(const std::string& name, const nlohmann::json& value) const;

    // NAME.json parsed; null when there is none. A file that cannot be read
    // or does not parse is set aside (setAside) and gives null.
    nlohmann::json read(const std::string& name) const;

    // Renames NAME.json to NAME.json.corrupt (replacing an older one) and
    // logs why, without the file's content.
    void setAside(const std::string& name, const std::string& why) const;

private:
    std::string m_dir;
};

}  // namespace localcloud
