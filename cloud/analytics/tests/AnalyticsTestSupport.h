#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/StoredLogsCodec.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Ptr.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/CollectorService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"

namespace analytics_test {

using namespace std::chrono_literals;

// Polls until done or the deadline (generous: the machine may be loaded).
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 60s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The whole local cloud, serving; a fresh app-data folder; an identity of
// the device "dev1" on it.
struct CloudFixture {
    // A worker a released dispatcher left on the network ends before the
    // cloud, the identity and the app-data folder go.
    ~CloudFixture() { EXPECT_TRUE(qcs::analytics::EventDispatcher::waitForReleasedWorkers()); }

    struct ServingCloud : localcloud::LocalCloud {
        ServingCloud() {
            localcloud::addCloudServices(*this);
            start();
        }
    };

    lang::Ptr<localcloud::TestIdentity> identityAt(const std::string& address, const std::string& subject = "dev1") {
        localcloud::LocalCloud* c = &cloud;
        return lang::Ptr<localcloud::TestIdentity>(new localcloud::TestIdentity(
            address, "app1", [c, subject] { return c->tokens().issue("access", subject, 0, 3600s).value; }));
    }
    localcloud::CollectorService& collector() { return cloud.service<localcloud::CollectorService>(); }

    // The stored-logs file as the dispatcher reads it ("" when missing).
    std::string fileBytes() const {
        std::string path = appData.file(qcs::analytics::EventDispatcher::FILE_NAME);
        return readBytes(path);
    }
    void writeFile(const std::string& bytes) const { writeBytes(appData.file(qcs::analytics::EventDispatcher::FILE_NAME), bytes); }
    bool fileExists() const { return io::fileExists(appData.file(qcs::analytics::EventDispatcher::FILE_NAME)); }
    qcs::analytics::StoredLogs storedLogs() const {
        qcs::analytics::StoredLogs logs;
        std::string damage = qcs::analytics::StoredLogsCodec::decode(fileBytes(), logs);
        EXPECT_EQ(damage, "");
        return logs;
    }
    int storedEvents() const {
        int n = 0;
        const qcs::analytics::StoredLogs logs = storedLogs();
        for (const auto& log : logs.logs()) n += log.events_size();
        return n;
    }

    cloud_test::AppDataFolder appData;
    ServingCloud cloud;
    lang::Ptr<localcloud::TestIdentity> identity = identityAt(cloud.address());
};

}  // namespace analytics_test
