#pragma once

#include <string>

#include "engine/pf/KeychainStore.h"
#include "engine/pf/PrivateJSONFile.h"

namespace pf {

// Keychain items in the private file "keychain.json" (mode 0600) of the
// app-data folder, read before and saved after every change. A corrupt file
// is set aside and the store starts empty; a file that cannot be read makes
// every call fail with IO_ERROR and is never written over.
class KeychainFileStore : public KeychainStore {
public:
    KeychainFileStore();

    int copyItem(const std::string& service, const std::string& account, std::string* value,
                 std::string* accessGroup) override;
    int addItem(const std::string& service, const std::string& account, const std::string& value,
                const std::string& accessible, std::string* accessGroup) override;
    int updateItem(const std::string& service, const std::string& account, const std::string& value,
                   const std::string& accessible) override;
    int deleteItem(const std::string& service, const std::string& account) override;

    static constexpr const char* FILE_NAME = "keychain.json";

private:
    // The items array of the loaded document; false when the file cannot be read.
    bool load(util::JSON& document);
    int save(const util::JSON& document);

    PrivateJSONFile m_file;
};

}  // namespace pf
