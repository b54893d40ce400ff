/*
 * Answers a request with a JSON description of that same request, so a client can check what
 * arrived. The token is checked first, and its subject, level and segments join the description.
 */
#include "testing/cloud/EchoService.h"

#include "testing/cloud/Router.h"

namespace localcloud {

std::string EchoService::name() const {
    return "echo";
}

void EchoService::addRoutes(Router& router) {
    router.add("*", "/echo/1.0/*", [](const CloudRecord& r, CloudContext& c) {
        std::optional<Token> token = c.access(r);
        if (!token) return CloudContext::unauthorized();
        nlohmann::json out = {{"method", r.method},
                              {"path", r.path},
                              {"query", r.query},
                              {"queryPairs", CloudRecord::pairsJson(r.queryPairs)},
                              {"form", CloudRecord::pairsJson(r.form)},
                              {"headers", CloudRecord::pairsJson(r.headers)},
                              {"bodySize", r.body.size()},
                              {"rest", c.param("*")},
                              {"subject", token->subject},
                              {"level", token->level},
                              {"segments", token->segments}};
        // Added just for a JSON body, so a missing "json" stays distinct from a body that is the
        // JSON null.
        if (r.hasJson) out["json"] = r.json;
        return CloudAnswer::json(out);
    });
}

}  // namespace localcloud
