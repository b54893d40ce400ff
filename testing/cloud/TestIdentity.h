#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cloud/core/Identity.h"

namespace localcloud {

// A qcs::Identity for tests: a fixed server address, client id and
// segments, and a login function that returns the new access token, e.g.
//
//   TestIdentity identity(cloud.address(), "app1",
//                         [&] { return cloud.tokens().issue("access", "dev1", 0, 3600s).value; });
//
// It counts logins and clears and records the levels asked for. Every
// operation may be called from any thread; logins are serialised, as a real
// identity serialises its token renewal. A login function that throws leaves
// the token as it was.
class TestIdentity : public qcs::Identity {
public:
    using LoginFunction = std::function<std::string()>;

    TestIdentity(std::string serverAddress, std::string clientId, LoginFunction login,
                 std::string segments = "")
        : m_serverAddress(std::move(serverAddress)),
          m_clientId(std::move(clientId)),
          m_segments(std::move(segments)),
          m_login(std::move(login)) {}

    void login() override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        std::string token = m_login();
        m_token = std::move(token);
        ++m_logins;
    }

    // Logs in first when no token is held.
    std::string getAccessToken(int level) override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_levels.push_back(level);
        if (m_token.empty()) login();
        return m_token;
    }

    std::string getSegments() override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_segments;
    }

    void clearAccessToken() override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_token.clear();
        ++m_clears;
    }

    std::string getServerAddress() override { return m_serverAddress; }
    std::string getClientId() override { return m_clientId; }

    // Every service is offered, as to a device identity, unless refused
    // here; each question is recorded.
    bool isServiceAvailable(const std::string& name) override {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_servicesAsked.push_back(name);
        return m_refusedServices.count(name) == 0;
    }
    void setServiceAvailable(const std::string& name, bool available) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (available)
            m_refusedServices.erase(name);
        else
            m_refusedServices.insert(name);
    }
    std::vector<std::string> servicesAsked() const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_servicesAsked;
    }

    // Hold this token without a login (a stale one, to provoke a 401).
    void setAccessToken(const std::string& token) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_token = token;
    }
    void setSegments(const std::string& segments) {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_segments = segments;
    }

    int loginCount() const { return m_logins.load(); }
    int clearCount() const { return m_clears.load(); }
    // The level of every getAccessToken, in order.
    std::vector<int> levelsAsked() const {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        return m_levels;
    }

private:
    const std::string m_serverAddress;
    const std::string m_clientId;
    std::string m_segments;
    LoginFunction m_login;
    std::string m_token;
    std::vector<int> m_levels;
    std::set<std::string> m_refusedServices;
    std::vector<std::string> m_servicesAsked;
    std::atomic<int> m_logins{0};
    std::atomic<int> m_clears{0};
    mutable std::recursive_mutex m_lock;
};

}  // namespace localcloud
