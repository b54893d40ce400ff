#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/cloud/CloudAnswer.h"
#include "testing/cloud/CloudContext.h"
#include "testing/cloud/CloudRecord.h"
#include "testing/cloud/RoutePattern.h"

namespace localcloud {

class CloudService;

// Runs on one of the server's threads; requests of different connections
// run at once, so a handler guards the state it shares. An exception from it
// gives 500 {"error": its text}.
using Handler = std::function<CloudAnswer(const CloudRecord&, CloudContext&)>;

// A route table: patterns as RoutePattern reads them; methods are exact
// ("GET", "POST", "DELETE"; "*" for any). When several routes take a
// request the most specific wins: the one with more literal segments, then,
// among equals, the one added last.
class Router {
public:
    struct Match {
        Handler handler;
        CloudService* service = nullptr;
        std::string pattern;
        std::map<std::string, std::string> params;
    };

    // Throws std::invalid_argument for a bad pattern or an empty handler.
    void add(const std::string& method, const std::string& pattern, Handler handler);
    std::optional<Match> match(const std::string& method, const std::string& rawPath) const;

    // The service that the routes added from now on belong to (the cloud
    // sets it around each service's addRoutes).
    void setService(CloudService* service) { m_service = service; }

private:
    struct Route {
        std::string method;
        RoutePattern pattern;
        Handler handler;
        CloudService* service;
    };
    std::vector<Route> m_routes;
    CloudService* m_service = nullptr;
};

}  // namespace localcloud
