#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloud/ads/Config.h"
#include "cloud/ads/DeviceQueries.h"
#include "cloud/ads/InstallTracker.h"
#include "cloud/ads/Renderer.h"
#include "cloud/ads/ViewListener.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/cloud/AdsService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"

namespace ads_test {

using namespace std::chrono_literals;

// A view listener noting what a view reported, one line each.
struct ViewReports : qcs::ads::ViewListener {
    using View = qcs::ads::View;
    void onStateChanged(View*, int32_t state) override { log.push_back("state " + std::to_string(state)); }
    void onSizeChanged(View*, int32_t, int32_t) override {}
    void trackLink(View*, const std::string& id) override { log.push_back("click " + id); }
    void trackLinkProgress(View*, int32_t, const std::string&) override {}
    void trackImpression(View*, const std::string& id) override { log.push_back("impression " + id); }
    void trackVideoProgress(View*, int32_t, const std::string&) override {}
    void track3rdParty(View*, const std::string&) override {}
    void openLink(View*, const std::string& url, bool) override { log.push_back("open " + url); }
    bool heard(const std::string& line) const {
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> log;
};

// A clock that moves only when told (milliseconds).
struct ManualClock {
    std::shared_ptr<std::atomic<int64_t>> ms = std::make_shared<std::atomic<int64_t>>(1000000);
    qcs::ads::Config::Clock function() const {
        auto held = ms;
        return [held] { return held->load(); };
    }
    void advance(int64_t by) { *ms += by; }
};

// A renderer that takes every content and draws nothing.
struct NoRenderer : qcs::ads::Renderer {
    bool onRenderableReady(const std::string&, const qcs::ads::Renderable&) override { return true; }
    void onShow(const std::string&) override {}
    void onHide(const std::string&) override {}
};

// The pairs' names in order.
inline std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> out;
    for (const auto& p : pairs) out.push_back(p.first);
    return out;
}

// A local cloud with the ads service, a test identity logging in as "dev1",
// a scripted device platform and a temporary app-data folder; the
// process-wide ads state (device defaults, install tracker, user-agent
// consent) starts afresh and is dropped again afterwards.
class AdsFixture {
public:
    AdsFixture() {
        platform = new pf::ScriptedDevicePlatform();
        platform->screenScale = 2.0f;
        pf::DevicePlatform::set(platform);
        qcs::ads::setAdvertisingTrackingEnabled(false);
        qcs::ads::Config::forgetDefaultCustomerParameters();
        qcs::ads::InstallTracker::resetShared();
        cloud.addService(std::make_unique<localcloud::AdsService>());
        cloud.start();
        identity = new localcloud::TestIdentity(cloud.address(), "app1", [this] {
            return cloud.tokens().issue("access", "dev1", 1, std::chrono::seconds(3600)).value;
        });
    }
    ~AdsFixture() {
        // Joins a game-list fetch before its folder and cloud go.
        qcs::ads::InstallTracker::resetShared();
        qcs::ads::Config::forgetDefaultCustomerParameters();
        qcs::ads::setAdvertisingTrackingEnabled(false);
        pf::DevicePlatform::set(nullptr);
    }
    AdsFixture(const AdsFixture&) = delete;
    AdsFixture& operator=(const AdsFixture&) = delete;

    localcloud::AdsService& ads() { return cloud.service<localcloud::AdsService>(); }

    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> platform;
    localcloud::LocalCloud cloud;
    lang::Ptr<localcloud::TestIdentity> identity;
};

}  // namespace ads_test
