#pragma once

#include <string>

#include "testing/cloud/CloudService.h"

namespace localcloud {

// "/echo/1.0/*", any method, for the client's tests and for trying the
// authenticated path by hand: a valid "access" token in "X-Access-Token"
// (else 401 {"error": "invalid access token"}), then 200 with the request
// described: {"method", "path", "query", "queryPairs": [[name, value]...],
// "form": [...], "headers": [...], "bodySize", "rest" (the path after
// "/echo/1.0/"), "subject", "level", "segments" (of the token), and "json"
// when the body was JSON}.
class EchoService : public CloudService {
public:
    std::string name() const override;
    void addRoutes(Router& router) override;
};

}  // namespace localcloud
