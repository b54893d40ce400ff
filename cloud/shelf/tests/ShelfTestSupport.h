#pragma once

// A shelf on a recording context in a temporary app-data folder, with its
// assets handed over in memory, a clock the test moves, recorded analytics,
// and a recording URL opener for the launcher.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cloud/shelf/QuilmShelf.h"
#include "cloud/shelf/QuilmShelfImpl.h"
#include "cloud/shelf/tests/ShelfFixture.h"
#include "engine/framework/Events.h"
#include "engine/gr/recording/RecordingContext.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

namespace quilmshelf::testing {

// The analytics events logged while it lives, from any thread.
class AnalyticsCapture : public lang::analytics::Listener {
public:
    AnalyticsCapture() { lang::analytics::addListener(this); }
    ~AnalyticsCapture() override { lang::analytics::removeListener(this); }
    void onEvent(const lang::analytics::Event& event) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(event);
    }
    std::vector<lang::analytics::Event> events(const std::string& name) const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<lang::analytics::Event> out;
        for (const auto& e : m_events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    size_t count(const std::string& name) const { return events(name).size(); }
    void clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<lang::analytics::Event> m_events;
};

// A stand-in ads manager that records what the shelf asks of it.
class RecordingAdsManager : public ShelfAdsManager {
public:
    void addPlacement(const std::string& placement, ShelfRenderer* renderer) override {
        calls.push_back("addPlacement " + placement);
        this->renderer = renderer;
        if (failPlacement) throw std::runtime_error("no placement");
    }
    bool show(const std::string& placement) override {
        calls.push_back("show " + placement);
        return false;
    }
    void hide(const std::string& placement) override { calls.push_back("hide " + placement); }
    void trackEvent(const std::string& placement, int event, const std::string& id) override {
        calls.push_back("track " + placement + " " + std::to_string(event) + " " + id);
    }
    ~RecordingAdsManager() override {
        if (destroyedOn) *destroyedOn = std::this_thread::get_id();
    }

    std::vector<std::string> calls;
    ShelfRenderer* renderer = nullptr;
    bool failPlacement = false;
    std::thread::id* destroyedOn = nullptr;
};

// Waits until the questions of which games are installed have been answered.
inline void waitForProbes() {
    ASSERT_TRUE(testing_support::pumpUntil([] { return InstalledGames::probesRunning() == 0; }));
}

// Waits until no load (nor probe) runs, then lets the loads' last references go.
inline void waitForLoads() {
    ASSERT_TRUE(testing_support::pumpUntil([] { return QuilmShelf::Impl::loadsRunning() == 0; }));
    waitForProbes();
    lang::event::process(0);
}

class ShelfTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 60;  // scale 1: 60 * 0.5 / 30

    void SetUp() override {
        savedRoot = io::getAppDataRoot();
        io::setAppDataRoot(appData.path() + "/");
        opener = new pf::RecordingUrlOpener();
        opener->schemes = {"https"};
        pf::UrlOpener::set(opener);
        std::vector<std::string> schemes;
        for (int n = 0; n < 40; ++n) schemes.push_back("game" + std::to_string(n));
        pf::Launcher::setProgramSchemes(schemes);
        context = new gr::RecordingContext(kWidth, kHeight);
    }

    void TearDown() override {
        shelf = nullptr;
        waitForLoads();
        pf::Launcher::setProgramSchemes(std::nullopt);
        pf::UrlOpener::set(nullptr);
        io::setAppDataRoot(savedRoot);
    }

    // The context the shelf draws on.
    virtual gr::Context* screen() { return context.get(); }

    QuilmShelf::Options options() {
        QuilmShelf::Options o;
        o.clock = [this] { return clockMs; };
        return o;
    }

    // A shelf whose first load (nothing kept yet) has ended.
    void makeShelf(QuilmShelf::Options o) {
        shelf = new QuilmShelf(screen(), nullptr, std::move(o));
        waitForLoads();
    }
    void makeShelf() { makeShelf(options()); }
    QuilmShelf::Impl& impl() { return *shelf->getImpl(); }

    // Hands over the fixture's assets as a finished load would.
    void handOver(int items, const nlohmann::json& common = fixture::common()) {
        impl().pendingAssets = fixture::raw(items, common);
    }

    // Options whose ads service is there and whose manager is ads.
    QuilmShelf::Options withAds(lang::Ptr<RecordingAdsManager> ads) {
        QuilmShelf::Options o = options();
        o.adsAvailable = [](qcs::Identity*) { return true; };
        o.createAdsManager = [ads](qcs::Identity*) { return lang::Ptr<ShelfAdsManager>(ads.get()); };
        return o;
    }

    // A shelf with its assets, allowed, capturing, the handle slid in.
    void closedShelf(int items = 3, const nlohmann::json& common = fixture::common(),
                     std::optional<QuilmShelf::Options> o = std::nullopt) {
        makeShelf(o ? *o : options());
        handOver(items, common);
        shelf->setAllowed(true);
        shelf->setInputCapturing(true);
        frames(60);
        ASSERT_EQ(impl().state, QuilmShelf::STATE_CLOSED) << ::testing::PrintToString(log.messages());
    }
    void openShelf(int items = 3, const nlohmann::json& common = fixture::common(),
                   std::optional<QuilmShelf::Options> o = std::nullopt) {
        closedShelf(items, common, std::move(o));
        tap(kWidth - 4, 20);
        frames(120);
        ASSERT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    }

    // One frame; the installed states it asked for are answered before the
    // next.
    void frame(float dt = 1.0f / 60) {
        clockMs += 16;
        shelf->update(dt);
        waitForProbes();
        shelf->render();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    void begin(float x, float y, uint32_t id = 1) { lang::event::call(framework::TOUCH_BEGAN, {x, y, id}); }
    void move(float x, float y, uint32_t id = 1) { lang::event::call(framework::TOUCH_MOVED, {x, y, id}); }
    void end(float x, float y, uint32_t id = 1) { lang::event::call(framework::TOUCH_ENDED, {x, y, id}); }

    // A press held over two frames and let go: the shelf sees it begin,
    // continue and end.
    void tap(float x, float y) {
        begin(x, y);
        frame();
        frame();
        end(x, y);
        frame();
    }
    // A press at (x, y) moved by dx in `steps` moves msPerStep apart, then let go.
    void drag(float x, float y, float dx, int steps, int msPerStep) {
        begin(x, y);
        frame();
        for (int i = 1; i <= steps; ++i) {
            clockMs += msPerStep;
            move(x + dx * float(i) / float(steps), y);
            shelf->update(0);
            shelf->render();
        }
        end(x + dx, y);
        frame();
    }

    testing_support::TempDir appData;
    std::string savedRoot;
    lang::Ptr<pf::RecordingUrlOpener> opener;
    lang::Ptr<gr::RecordingContext> context;
    lang::Ptr<QuilmShelf> shelf;
    int64_t clockMs = 1000000;
    AnalyticsCapture analytics;
    testing_support::LogCapture log;
};

}  // namespace quilmshelf::testing
