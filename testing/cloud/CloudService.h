#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace localcloud {

class Router;

// One service of the cloud, with one route file of its own
// (testing/cloud/<Name>Service.cpp). Its handlers run on the server's
// threads, several at once: a service guards its own state.
class CloudService {
public:
    virtual ~CloudService();
    // Also its state file: <stateDir>/<name>.json.
    virtual std::string name() const = 0;
    // Called once, when the service is added to the cloud.
    virtual void addRoutes(Router& router) = 0;
    // The state to keep across restarts; null (the default): nothing to keep.
    virtual nlohmann::json saveState() const;
    // The state saveState gave, read back at start(). May throw for a state
    // of another shape: the cloud then sets the file aside, calls reset()
    // and goes on.
    virtual void loadState(const nlohmann::json& state);
    // Forget all state (tests).
    virtual void reset();
    // Whether its requests go to the journal and take scripts (false only
    // for the dev service, which drives them).
    virtual bool journaled() const;
};

}  // namespace localcloud
