/*
 * Lets a test build a cloud service out of handlers, which addRoutes() passes on to the router.
 * Beside them it keeps a JSON object of strings that handlers and the test reach with set() and
 * get(), and that saveState(), loadState() and reset() treat as the service's state. One mutex
 * guards that object, since requests and saving may run on different threads. The routes have no
 * lock.
 */
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "testing/cloud/CloudService.h"
#include "testing/cloud/Router.h"

namespace localcloud_test {

// A service made of the handlers a test gives, with a JSON state of its own
// that handlers change through update() (saved by the cloud after changed()).
class FunctionService : public localcloud::CloudService {
public:
    struct Route {
        std::string method;
        std::string pattern;
        localcloud::Handler handler;
    };

    explicit FunctionService(std::string name, std::vector<Route> routes = {})
        : m_name(std::move(name)), m_routes(std::move(routes)) {}

    // Before the service is added to a cloud.
    void route(std::string method, std::string pattern, localcloud::Handler handler) {
        m_routes.push_back({std::move(method), std::move(pattern), std::move(handler)});
    }

    std::string name() const override { return m_name; }
    void addRoutes(localcloud::Router& router) override {
        for (const Route& r : m_routes) router.add(r.method, r.pattern, r.handler);
    }
    nlohmann::json saveState() const override {
        std::lock_guard<std::mutex> lock(m_lock);
        // An empty object is given out as null. loadState() does not take that null back, as it
        // accepts objects only.
        return m_state.empty() ? nlohmann::json() : m_state;
    }
    void loadState(const nlohmann::json& state) override {
        // Checked before anything is assigned, so a refused state leaves the current one as it
        // was.
        if (!state.is_object()) throw std::invalid_argument("not an object");
        std::lock_guard<std::mutex> lock(m_lock);
        m_state = state;
    }
    void reset() override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state = nlohmann::json::object();
    }

    void set(const std::string& key, const std::string& value) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state[key] = value;
    }
    std::string get(const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_lock);
        // The const operator[] must not be given a key that is missing, hence contains() first; a
        // missing key reads as an empty string.
        return m_state.contains(key) ? m_state[key].get<std::string>() : std::string();
    }

private:
    std::string m_name;
    std::vector<Route> m_routes;
    mutable std::mutex m_lock;
    nlohmann::json m_state = nlohmann::json::object();
};

}  // namespace localcloud_test
