#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// The storage service, "storage/1.0/state": per account (the access token's
// subject) string values under storage keys, each with its encoding and a
// version hash that every write renews. Both routes need a valid access
// token (else 401).
//   GET  /storage/1.0/state?key=K  200 [{"hash", "value", "encoding"}]
//                                   ("encoding" only when one was stored);
//                                   404 {"error"} for a key not stored; 400
//                                   without "key"
//   POST /storage/1.0/state        form key, value, encoding, hash, force:
//                                   400 without key or value; 409 {"error"}
//                                   when the key is stored, "hash" is not its
//                                   current hash and "force" is not "true";
//                                   else the value is stored with a new hash,
//                                   200 [{"hash"}]
// A key not stored takes any hash: there is no version to conflict with.
// Values are kept as sent, never decoded. The state: every account's keys.
class StorageService : public CloudService {
public:
    struct Entry {
        std::string value;
        std::string encoding;
        std::string hash;
    };

    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Stores as another client of the account would (a second writer, a
    // value a test wants the client to read) and returns the new hash.
    std::string write(const std::string& account, const std::string& key, const std::string& value,
                      const std::string& encoding);
    // What the account holds under the storage key.
    std::optional<Entry> entry(const std::string& account, const std::string& key) const;

private:
    // Under m_lock.
    std::string store(const std::string& account, const std::string& key, const std::string& value,
                      const std::string& encoding);

    mutable std::mutex m_lock;
    std::map<std::string, std::map<std::string, Entry>> m_accounts;
    uint64_t m_revision = 0;
};

}  // namespace localcloud
