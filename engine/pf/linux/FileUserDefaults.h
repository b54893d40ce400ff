#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "engine/pf/PrivateJSONFile.h"
#include "engine/pf/UserDefaults.h"

namespace pf {

// User defaults as the JSON object in the private file "UserDefaults.json"
// of the app-data folder, read again whenever the file changed since the
// last look (so edits made while the game runs are seen), over the settings
// bundle's defaults, registered on creation.
//
// A value is set by reading, changing and saving the file as one step, so
// that another process's values set meanwhile stay. A corrupt file is set
// aside as UserDefaults.json.corrupt and logged; the defaults then stand
// until the user's values are set again. A file that cannot be read is left
// as it is, read as empty and never written over.
class FileUserDefaults : public UserDefaults {
public:
    FileUserDefaults();

    void synchronize() override;
    std::optional<util::JSON> value(const std::string& key) override;
    void setValue(const std::string& key, const util::JSON& value) override;
    void registerDefaults(const util::JSON::ObjectType& defaults) override;

    static constexpr const char* FILE_NAME = "UserDefaults.json";

private:
    PrivateJSONFile m_file;
    util::JSON m_values = util::JSON(util::JSON::ObjectType());
    util::JSON m_defaults = util::JSON(util::JSON::ObjectType());
    bool m_loaded = false;
    std::string m_loadedPath;
    struct stat m_seen{};
    bool m_seenExists = false;
};

}  // namespace pf
