#pragma once

// The fixture of the tests that drive the game's online services from Lua
// against the local cloud on loopback: the whole local cloud, the game's
// folders with our helper scripts, frames as the loop runs them, and a game
// ended only once its workers are done.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cloud/ads/ConversionTracker.h"
#include "cloud/shelf/QuilmShelfImpl.h"
#include "engine/framework/Events.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/RemoteNotifications.h"
#include "engine/pf/SimStore.h"
#include "engine/pf/tests/PlatformTestSupport.h"
#include "cloud/loginui/View.h"
#include "engine/framework/TouchEvent.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"
#include "pemberlock/online/CloudAsset.h"
#include "pemberlock/online/QuilmCloudManager.h"
#include "pemberlock/online/RemoteNotificationsService.h"
#include "pemberlock/online/ServerTime.h"
#include "testing/EventPump.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/ScriptedAnswer.h"

// Script helpers of our own: the events the game sent, by name.
inline const char* const kHelpers =
    "function named(n) local r = {} for _, e in ipairs(events) do if e.name == n then r[#r + 1] = e end end return r end\n"
    "function count(n) return #named(n) end\n"
    "function availability()\n"
    "  local r = {}\n"
    "  for _, e in ipairs(named('EID_SERVICE_AVAILABILITY_CHANGED')) do\n"
    "    r[#r + 1] = e.details.serviceName .. ':' .. tostring(e.details.available)\n"
    "  end\n"
    "  return table.concat(r, ',')\n"
    "end\n"
    "function same(x, y)\n"
    "  if type(x) ~= type(y) then return false end\n"
    "  if type(x) ~= 'table' then return x == y end\n"
    "  for k, v in pairs(x) do if not same(v, y[k]) then return false end end\n"
    "  for k in pairs(y) do if x[k] == nil then return false end end\n"
    "  return true\n"
    "end\n";

// The first view of type T in a tree of the cloud's views.
template <class T>
T* findView(qcs::ui::View& root) {
    if (T* found = dynamic_cast<T*>(&root)) return found;
    for (const auto& child : root.subviews())
        if (T* found = findView<T>(*child)) return found;
    return nullptr;
}

// A tap at the middle of a view, through the game's touches as a player's.
inline void tapView(GameApp& app, const qcs::ui::View& view) {
    float x = view.frame().width / 2, y = view.frame().height / 2;
    for (const qcs::ui::View* v = &view; v; v = v->superview()) {
        x += v->frame().x;
        y += v->frame().y;
    }
    framework::TouchEvent touch;
    touch.id = 7;
    touch.x = x;
    touch.y = y;
    app.touchBegan(touch);
    app.touchEnded(touch);
}

class OnlineGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        pftest::resetPlatformServices();
        pf::RemoteNotifications::resetProcessState();
        localcloud::addCloudServices(cloud);
        cloud.start();
        folders.addStartScripts(kHelpers);
    }
    void TearDown() override {
        endGame();
        // The ads manager's install report runs on a thread of its own.
        qcs::ads::ConversionTracker::reset();
        unsetenv("TESSEL_CLOUD_URL");
        ServerTime::setDeviceClock(nullptr);
        // Whatever is still queued belongs to the game that is gone.
        lang::event::process(0);
        pf::RemoteNotifications::resetProcessState();
        pftest::resetPlatformServices();
    }

    void startGame(bool online = true) {
        if (online)
            setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
        else
            unsetenv("TESSEL_CLOUD_URL");
        game = std::make_unique<gametest::Game>();
    }

    // Frames as the loop runs them (the per-frame event, then the queue)
    // until done holds; false after a generous deadline.
    bool pump(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::EVENT_WAIT_LIMIT;
        for (;;) {
            lang::event::call(framework::UPDATE, 1.0f / 60, nullptr);
            lang::event::process(1.0f / 60);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool pumpFor(const std::string& expression) {
        return pump([&] { return game->eval(expression) == "true"; });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            lang::event::call(framework::UPDATE, 1.0f / 60, nullptr);
            lang::event::process(1.0f / 60);
        }
    }
    ServerTime& serverTime() { return *game->lua().getServerTime(); }
    // Lets the game's workers finish (they write to its app-data folder),
    // then destroys it.
    void endGame() {
        if (!game) return;
        pump([&] {
            return !serverTime().isFetching() && RemoteNotificationsService::registrationsInFlight() == 0 &&
                   CloudAsset::downloadsInFlight() == 0 && quilmshelf::QuilmShelf::Impl::loadsRunning() == 0 &&
                   game->eval("QuilmAccount.native_isCloudSyncInProgress() or QuilmAccount.native_isLoginInProgress()") ==
                       "false";
        });
        game.reset();
        lang::event::process(0);
    }

    // The account the game's wallet fetches for, once its first fetch is
    // answered: vouchers granted after that are not in that answer (the
    // journal names a request as soon as it arrives).
    std::string subject() {
        const auto states = cloud.journal("/wallet/3.0/state");
        if (states.empty() || states.front().status == 0) return std::string();
        for (const auto& r : states)
            if (auto token = cloud.tokens().check(r.header("X-Access-Token"), "access")) return token->subject;
        return std::string();
    }

    localcloud::LocalCloud cloud;
    gametest::GameFolders folders;
    std::unique_ptr<gametest::Game> game;
};

// The same with the game's own scripts and bundle as the build packs them
// (in place of the helper scripts), run frame by frame as the loop runs
// them: the store's turn, the game's update, the per-frame event, the queue.
class OnlineScriptsTest : public OnlineGameTest {
protected:
    void SetUp() override {
        OnlineGameTest::SetUp();
        folders.addBuiltBundle();
        pf::SimStore::set(nullptr);
    }
    void TearDown() override {
        OnlineGameTest::TearDown();
        pf::SimStore::set(nullptr);
    }
    void frame() {
        loop.turn(false);
        game->app().update(1.0f / 60, &game->context());
        lang::event::call(framework::UPDATE, 1.0f / 60, nullptr);
        lang::event::process(1.0f / 60);
    }
    // Frames until the expression holds; false after a generous deadline.
    bool until(const std::string& expression) {
        return untilTrue([&] { return game->eval(expression) == "true"; });
    }
    bool untilTrue(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::EVENT_WAIT_LIMIT;
        for (;;) {
            frame();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The cloud's answers to METHOD PATH with that status.
    int answered(const std::string& method, const std::string& path, int status = 200) {
        int count = 0;
        for (const auto& r : cloud.journal(path))
            if (r.method == method && r.path == path && r.status == status) ++count;
        return count;
    }
    // The vouchers the cloud's wallet took as consumed.
    int consumed() { return answered("POST", "/wallet/3.0/consume"); }

    framework::MainLoop loop;
};
