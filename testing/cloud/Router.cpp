/*
 * Holds the routes in the order they were added and answers a lookup by scanning them all, which
 * is what lets a later route replace an equally specific earlier one.
 */
#include "testing/cloud/Router.h"

#include <stdexcept>

namespace localcloud {

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
    if (!handler) throw std::invalid_argument("Router: no handler for " + pattern);
    // The service set at this moment is stored with the route, so setService has to come before
    // add.
    m_routes.push_back(Route{method, RoutePattern(pattern), std::move(handler), m_service});
}

std::optional<Router::Match> Router::match(const std::string& method, const std::string& rawPath) const {
    const Route* best = nullptr;
    std::map<std::string, std::string> bestParams;
    for (const Route& r : m_routes) {
        if (!RoutePattern::methodMatches(r.method, method)) continue;
        // A fresh map for each route keeps the values of other candidates out of the winner's
        // parameters.
        std::map<std::string, std::string> params;
        if (!r.pattern.match(rawPath, params)) continue;
        // Later routes win ties, so >=.
        if (best == nullptr || r.pattern.literalCount() >= best->pattern.literalCount()) {
            best = &r;
            bestParams = std::move(params);
        }
    }
    if (best == nullptr) return std::nullopt;
    return Match{best->handler, best->service, best->pattern.text(), std::move(bestParams)};
}

}  // namespace localcloud
