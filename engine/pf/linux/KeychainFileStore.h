#pragma once

#include <functional>
#include <string>

#include "engine/pf/KeychainStore.h"
#include "engine/pf/PrivateJSONFile.h"

namespace pf {

// Keychain items in the private file "keychain.json" (mode 0600) of the
// app-data folder, read before every call; each change reads, edits and
// saves the file as one step (PrivateJSONFile::update), so that stores in
// other threads and processes lose nothing of each other's. A corrupt file,
// or one whose "items" are not a list, is set aside and the store starts
// empty; a file that cannot be read makes every call fail with IO_ERROR and
// is never written over. Any thread.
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
    // Runs edit on the file's items under the file's lock and saves them
    // when it answers SUCCESS; IO_ERROR when the file cannot be read or saved.
    int change(const std::function<int(util::JSON& items)>& edit);

    PrivateJSONFile m_file;
};

}  // namespace pf
