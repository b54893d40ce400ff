#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// Files for the client's content cache, as a content network serves them:
//   GET /content/{name...}  the bytes put under name (the raw rest of the
//                           path; a query is ignored) with their content
//                           type; 404 {"error": "no such content"} otherwise.
// Not authenticated. Chunked, slow and cut answers come from scripts
// (LocalCloud::script on "/content/..."). Its state is every file,
// {"files": {name: {"type", "base64"}}}.
class ContentService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
    nlohmann::json saveState() const override;
    void loadState(const nlohmann::json& state) override;
    void reset() override;

    // Puts (or replaces) a file.
    void put(const std::string& name, std::string bytes, std::string contentType = "application/octet-stream");
    void remove(const std::string& name);
    std::optional<std::string> bytes(const std::string& name) const;
    // The path a client loads name from: "/content/" + name.
    static std::string path(const std::string& name);

private:
    struct File {
        std::string bytes;
        std::string contentType;
    };
    mutable std::mutex m_lock;
    std::map<std::string, File> m_files;
};

}  // namespace localcloud
