/*
 * Serves asset records over two GET routes, one by requested names and one for the whole store,
 * both reading the CDN service at request time after an access check.
 */
#include "testing/cloud/AssetsService.h"

#include <set>

#include "testing/cloud/CdnService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/Router.h"

namespace localcloud {

using json = nlohmann::json;

std::string AssetsService::name() const {
    return "assets";
}

void AssetsService::addRoutes(Router& router) {
    router.add("GET", "/assets/2.0/asset", [](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        const CdnService& cdn = c.cloud.service<CdnService>();
        json assets = json::array();
        std::set<std::string> seen;
        for (const std::string& name : r.queryParams("assetNames")) {
            // A repeated name is skipped before the lookup, so B, A, B gives the records of B and
            // A in that order.
            if (!seen.insert(name).second) continue;
            // An unknown name gives nullopt and adds nothing.
            if (std::optional<json> record = cdn.record(name, c.cloud.address())) assets.push_back(*record);
        }
        return CloudAnswer::json({{"assets", assets}});
    });
    router.add("GET", "/assets/2.0/allassets", [](const CloudRecord& r, CloudContext& c) {
        if (!c.access(r)) return CloudContext::unauthorized();
        return CloudAnswer::json({{"assets", c.cloud.service<CdnService>().records(c.cloud.address())}});
    });
}

}  // namespace localcloud
