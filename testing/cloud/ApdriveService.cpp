/*
 * Answers asset queries with one GET route that keeps no data of its own: it checks access, then
 * reads the records from the CDN service at request time.
 */
#include "testing/cloud/ApdriveService.h"

#include <set>

#include "testing/cloud/CdnService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

std::string ApdriveService::name() const {
    return "apdrive";
}

void ApdriveService::addRoutes(Router& router) {
    router.add("GET", "/apdrive/1/apps/{client}/assets", [](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        const CdnService& cdn = c.cloud.service<CdnService>();
        const std::vector<std::string> names = r.queryParams("name");
        // No name in the query means the whole store, so nothing can have failed.
        if (names.empty()) return CloudAnswer::json({{"assets", cdn.records(c.cloud.address())}, {"failedAssets", json::array()}});
        json assets = json::array(), failed = json::array();
        std::set<std::string> seen;
        for (const std::string& name : names) {
            // insert reports false for a repeat, so asking A, B, A looks up A once, whether it is
            // found or missing.
            if (!seen.insert(name).second) continue;
            if (std::optional<json> record = cdn.record(name, c.cloud.address()))
                assets.push_back(*record);
            else
                failed.push_back(name);
        }
        return CloudAnswer::json({{"assets", assets}, {"failedAssets", failed}}, failed.empty() ? 200 : 404);
    });
}

}  // namespace localcloud
